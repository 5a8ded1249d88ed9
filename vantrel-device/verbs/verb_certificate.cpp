/*
 * Builds a certificate from an as-left record and an optional as-found one, and writes it as a
 * page with optional JSON and DCC copies. The records come from files or from a single read of the
 * store. They are checked and gathered into one Certificate, and every output is formatted in
 * memory before the first file is written. The page goes first, since an interrupt can still
 * cancel it, and the copies follow. The exit status separates nothing written from written but
 * incomplete, not durable or still a draft.
 */
#include <stdio.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/basics/interruption.h"
#include "vantrel-device/basics/tool_files.h"
#include "vantrel-device/basics/tool_output.h"
#include "vantrel-device/record/record_read.h"
#include "vantrel-device/reports/certificate_model.h"
#include "vantrel-device/reports/dcc_document.h"
#include "vantrel-device/reports/report_file.h"
#include "vantrel-device/store/store_query.h"
#include "vantrel-device/store/store_records.h"
#include "vantrel-device/verbs/store_reading.h"
#include "vantrel-device/verbs/verbs.h"

namespace {

// The DCC carries the page in base64 (4 bytes for 3) beside its own results.
enum { PAGE_LIMIT = 2 * 1024 * 1024, JSON_LIMIT = 1024 * 1024, DCC_LIMIT = PAGE_LIMIT / 3 * 4 + 2 * 1024 * 1024 };

// The first of the files to write that is there already; null when none is.
const char *PresentFile(const char *const *paths, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        // A null path is an output that was not asked for.
        if (paths[i] != nullptr && ReportFileExists(paths[i]))
            return paths[i];
    }
    return nullptr;
}

const char NOTHING_WRITTEN[] = "nothing written";

// Carries the request and the results through ReadStore's single context pointer. An id of 0 in
// left or found means no such record, and the record it belongs to is then not filled.
struct StoredPair {
    const DeviceCommand *command;
    VerificationRecord *asFound;
    VerificationRecord *asLeft;
    int64_t left;
    int64_t found;
};

// Finds both ids and loads both records in one transaction, so the pair comes from one state of
// the store. A missing as-left record is no failure here: the result can be 0 with left still 0,
// and LoadStoredRecords refuses it.
int LoadPair(Store *store, void *context, char problem[PROBLEM_TEXT_SIZE]) {
    StoredPair *p = (StoredPair *)context;
    if (FindCertificateRecords(store, p->command->store.asset, p->command->store.on, &p->left, &p->found,
                               problem) != 0)
        return -1;
    if (p->left != 0 && LoadStoredRecord(store, p->left, p->asLeft, problem) != 0)
        return -1;
    return p->found != 0 ? LoadStoredRecord(store, p->found, p->asFound, problem) : 0;
}

// certificate --asset A --on DAY: the asset's last as left of that day
// and the as found before it, from the store. DEVICE_EXIT_DONE, or the
// status to exit with after saying why not.
int LoadStoredRecords(const DeviceCommand *command, VerificationRecord *asFound, VerificationRecord *asLeft,
                      bool *hasFound) {
    StoredPair pair = {command, asFound, asLeft, 0, 0};
    int read = ReadStore(command->store.address, LoadPair, &pair);
    if (read != DEVICE_EXIT_DONE)
        return read;
    // The read itself succeeded, so this is a day without a match and not a store failure.
    if (pair.left == 0) {
        char quoted[QUOTED_VALUE_ROOM + 1];
        SayProblem("the store holds no as-left record of asset '%s' on %s; nothing written",
                   QuoteValue(command->store.asset, quoted), command->store.on);
        return DEVICE_EXIT_NOTHING_DONE;
    }
    *hasFound = pair.found != 0;
    return DEVICE_EXIT_DONE;
}

}  // namespace

// Up to the page being in place, a failure exits with DEVICE_EXIT_NOTHING_DONE. After that it
// exits with DEVICE_EXIT_NOT_ALL_GOOD, because the page stays on disk.
int RunCertificate(const DeviceCommand *command) {
    const ReportOptions *options = &command->report;
    static VerificationRecord asFound;
    static VerificationRecord asLeft;
    static LabFile lab;
    static Certificate certificate;
    // The three buffers take 2097152, 1048576 and 4893352 bytes, about 8 million together, which
    // is too much for the stack.
    static char page[PAGE_LIMIT];
    static char json[JSON_LIMIT];
    static char dcc[DCC_LIMIT];
    if (CatchInterrupts() != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    // Everything is checked before anything is written.
    bool hasFound = options->asFound != nullptr;
    if (command->store.asset != nullptr) {
        // The store decides hasFound here: an asset without an as-found record still gets its
        // certificate.
        int loaded = LoadStoredRecords(command, &asFound, &asLeft, &hasFound);
        if (loaded != DEVICE_EXIT_DONE)
            return loaded;
    } else if ((hasFound && LoadRecord(options->asFound, &asFound) != 0) || LoadRecord(options->asLeft, &asLeft) != 0) {
        return DEVICE_EXIT_NOTHING_DONE;
    }
    // An absent as-found record is passed as null; the static asFound would otherwise be read as a
    // record full of zeros.
    if (CheckCertificateRecords(hasFound ? &asFound : nullptr, &asLeft) != 0 ||
        (options->lab != nullptr && LoadLabFile(options->lab, &lab) != 0))
        return DEVICE_EXIT_NOTHING_DONE;
    char issuedAt[UTC_TEXT_SIZE];
    if (IssueTime(issuedAt) != 0 ||
        GatherCertificate(hasFound ? &asFound : nullptr, &asLeft,
                          options->lab != nullptr ? &lab : nullptr, options, issuedAt, &certificate) != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    size_t pageLength = 0;
    size_t jsonLength = 0;
    if (FormatCertificatePage(&certificate, page, sizeof page, &pageLength) != 0 ||
        (options->json != nullptr && FormatCertificateJson(&certificate, json, sizeof json, &jsonLength) != 0)) {
        SayProblem("the certificate does not fit in %d bytes; nothing written", (int)PAGE_LIMIT);
        return DEVICE_EXIT_NOTHING_DONE;
    }
    // A DCC that the schema would refuse is never written, nor anything beside it.
    size_t dccLength = 0;
    char problem[PROBLEM_TEXT_SIZE];
    // The DCC carries the formatted page, so this must come after FormatCertificatePage has filled
    // page and pageLength.
    if (options->dcc != nullptr &&
        FormatCertificateDcc(&certificate, page, pageLength, options->out, dcc, sizeof dcc, &dccLength, problem) != 0) {
        SayProblem("%s", problem);
        return DEVICE_EXIT_NOTHING_DONE;
    }
    // By the files themselves: "./left.json" or a link is the record still.
    const ToolFileUse uses[] = {{"--as-found", options->asFound, false}, {"--as-left", options->asLeft, false},
                                {"--lab", options->lab, false},          {"--out", options->out, true},
                                {"--json", options->json, true},         {"--dcc", options->dcc, true}};
    if (RefuseOneFileTwice("certificate", uses, (int32_t)(sizeof uses / sizeof uses[0]), "nothing written") != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    const char *outputs[] = {options->out, options->json, options->dcc};
    // All three outputs are looked for before the first write, so a DCC that is already there
    // cannot leave a new page standing alone. With force the search is skipped, and the same flag
    // goes to each write.
    const char *present = command->force ? nullptr : PresentFile(outputs, 3);
    if (present != nullptr) {
        RefuseExistingReportFile(present, "certificate");
        return DEVICE_EXIT_NOTHING_DONE;
    }
    // An interrupt leaves no page until the page is in place; from there
    // its JSON copy and its DCC are written too, so that all are whole or
    // absent.
    if (Interrupted())
        return SayInterrupted(NOTHING_WRITTEN);
    int written = WriteReportFile(options->out, page, pageLength, command->force, "certificate");
    if (written == FILE_IO_ABANDONED)
        return SayInterrupted(NOTHING_WRITTEN);
    FinishWhatIsStarted();
    // A file that is not durable is in place all the same, so its copies are still written.
    if (written != FILE_IO_OK && written != FILE_IO_NOT_DURABLE)
        return DEVICE_EXIT_NOTHING_DONE;
    if (options->json != nullptr) {
        int copied = WriteReportFile(options->json, json, jsonLength, command->force, "certificate");
        if (copied != FILE_IO_OK && copied != FILE_IO_NOT_DURABLE) {
            char shown[PROBLEM_PATH_LIMIT + 1];
            ShowPath(options->out, shown);
            SayProblem("the certificate %s is written, its JSON copy is not", shown);
            return DEVICE_EXIT_NOT_ALL_GOOD;
        }
        // Only the worse result is carried over. If the page is FILE_IO_OK, the JSON copy
        // FILE_IO_NOT_DURABLE and the DCC FILE_IO_OK, written ends as FILE_IO_NOT_DURABLE and the
        // exit status tells of it.
        if (copied == FILE_IO_NOT_DURABLE)
            written = copied;
    }
    if (options->dcc != nullptr) {
        int carried = WriteReportFile(options->dcc, dcc, dccLength, command->force, "certificate");
        if (carried != FILE_IO_OK && carried != FILE_IO_NOT_DURABLE) {
            char shown[PROBLEM_PATH_LIMIT + 1];
            ShowPath(options->out, shown);
            SayProblem("the certificate %s is written%s, its DCC is not", shown,
                       options->json != nullptr ? " and so is its JSON copy" : "");
            return DEVICE_EXIT_NOT_ALL_GOOD;
        }
        if (carried == FILE_IO_NOT_DURABLE)
            written = carried;
    }
    // In place, but a crash may still undo it: written, not surely.
    if (written == FILE_IO_NOT_DURABLE)
        return DEVICE_EXIT_NOT_ALL_GOOD;
    printf("Certificate %s: %s, asset %s, %s as found, %s as left\n", certificate.number,
           EditionName(asLeft.editionFlag), asLeft.asset,
           hasFound ? VerdictName(asFound.verdict) : "not verified", VerdictName(asLeft.verdict));
    // The change count is read only with an as-found record, as there is nothing to compare the
    // as-left tables with otherwise.
    if (hasFound && certificate.changeCount == 0)
        printf("No adjustment was made: the tables as found and as left are the same\n");
    else if (hasFound)
        printf("Adjustment: %d constant%s changed\n", (int)certificate.changeCount, certificate.changeCount == 1 ? "" : "s");
    static char shownOut[PROBLEM_PATH_LIMIT + 1], shownJson[PROBLEM_PATH_LIMIT + 1], shownDcc[PROBLEM_PATH_LIMIT + 1];
    ShowPath(options->out, shownOut);
    ShowPath(options->json != nullptr ? options->json : "", shownJson);
    ShowPath(options->dcc != nullptr ? options->dcc : "", shownDcc);
    bool both = options->json != nullptr && options->dcc != nullptr;
    // The separators depend on which copies exist: page and JSON give "a and b", page and DCC give
    // "a and d", all three give "a, b and d".
    printf("Written: %s%s%s%s%s\n", shownOut, options->json != nullptr ? (both ? ", " : " and ") : "", shownJson,
           options->dcc != nullptr ? " and " : "", shownDcc);
    if (certificate.draft)
        printf("%s: %s; every page says so\n", CERTIFICATE_DRAFT_MARK, certificate.draftReason);
    // Reported here and not left to main, which would exit with DEVICE_EXIT_NOTHING_DONE although
    // the files are in place.
    if (OutputIsLost()) {
        ReportLostOutput("the certificate is written all the same");
        return DEVICE_EXIT_NOT_ALL_GOOD;
    }
    // Written, but a draft is not a certificate yet: 1, as for a result that is not good.
    return certificate.draft ? DEVICE_EXIT_NOT_ALL_GOOD : DEVICE_EXIT_DONE;
}
