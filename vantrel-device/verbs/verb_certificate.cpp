#include <stdio.h>

#include "vantrel-device/basics/edition_name.h"
#include "vantrel-device/record/record_read.h"
#include "vantrel-device/reports/certificate_model.h"
#include "vantrel-device/basics/tool_files.h"
#include "vantrel-device/reports/report_file.h"
#include "vantrel-device/basics/tool_output.h"
#include "vantrel-device/store/store_query.h"
#include "vantrel-device/store/store_records.h"
#include "vantrel-device/verbs/store_reading.h"
#include "vantrel-device/verbs/verbs.h"

namespace {

enum { PAGE_LIMIT = 2 * 1024 * 1024, JSON_LIMIT = 1024 * 1024 };

struct StoredPair {
    const DeviceCommand *command;
    VerificationRecord *asFound;
    VerificationRecord *asLeft;
    int64_t left;
    int64_t found;
};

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
    if (pair.left == 0) {
        char quoted[QUOTED_VALUE_ROOM + 1];
        SayProblem("the store holds no as-left record of asset '%s' on %s; nothing written",
                   QuoteValue(command->store.asset, quoted), command->store.on);
        return DEVICE_EXIT_NOTHING;
    }
    *hasFound = pair.found != 0;
    return DEVICE_EXIT_DONE;
}

}  // namespace

int RunCertificate(const DeviceCommand *command) {
    const ReportOptions *options = &command->report;
    static VerificationRecord asFound;
    static VerificationRecord asLeft;
    static LabFile lab;
    static Certificate certificate;
    static char page[PAGE_LIMIT];
    static char json[JSON_LIMIT];
    // Everything is checked before anything is written.
    bool hasFound = options->asFound != nullptr;
    if (command->store.asset != nullptr) {
        int loaded = LoadStoredRecords(command, &asFound, &asLeft, &hasFound);
        if (loaded != DEVICE_EXIT_DONE)
            return loaded;
    } else if ((hasFound && LoadRecord(options->asFound, &asFound) != 0) || LoadRecord(options->asLeft, &asLeft) != 0) {
        return DEVICE_EXIT_FAILED;
    }
    if (CheckCertificateRecords(hasFound ? &asFound : nullptr, &asLeft) != 0 ||
        (options->lab != nullptr && LoadLabFile(options->lab, &lab) != 0))
        return DEVICE_EXIT_FAILED;
    char issuedAt[UTC_TEXT_SIZE];
    if (IssueTime(issuedAt) != 0 ||
        GatherCertificate(hasFound ? &asFound : nullptr, &asLeft,
                          options->lab != nullptr ? &lab : nullptr, options, issuedAt, &certificate) != 0)
        return DEVICE_EXIT_FAILED;
    size_t pageLength = 0;
    size_t jsonLength = 0;
    if (FormatCertificatePage(&certificate, page, sizeof page, &pageLength) != 0 ||
        (options->json != nullptr && FormatCertificateJson(&certificate, json, sizeof json, &jsonLength) != 0)) {
        SayProblem("the certificate does not fit in %d bytes; nothing written", (int)PAGE_LIMIT);
        return DEVICE_EXIT_FAILED;
    }
    // By the files themselves: "./left.json" or a link is the record still.
    const ToolFileUse uses[] = {{"--as-found", options->asFound, false}, {"--as-left", options->asLeft, false},
                                {"--lab", options->lab, false},          {"--out", options->out, true},
                                {"--json", options->json, true}};
    if (RefuseOneFileTwice("certificate", uses, (int32_t)(sizeof uses / sizeof uses[0]), "nothing written") != 0)
        return DEVICE_EXIT_FAILED;
    const char *present = nullptr;
    if (!command->force && ReportFileExists(options->out))
        present = options->out;
    else if (!command->force && options->json != nullptr && ReportFileExists(options->json))
        present = options->json;
    if (present != nullptr) {
        RefuseExistingReportFile(present, "certificate");
        return DEVICE_EXIT_FAILED;
    }
    if (WriteReportFile(options->out, page, pageLength, command->force, "certificate") != 0)
        return DEVICE_EXIT_FAILED;
    if (options->json != nullptr &&
        WriteReportFile(options->json, json, jsonLength, command->force, "certificate") != 0) {
        char shown[PROBLEM_PATH_LIMIT + 1];
        ShowPath(options->out, shown);
        SayProblem("the certificate %s is written, its JSON copy is not", shown);
        return DEVICE_EXIT_FAILED;
    }
    printf("Certificate %s: %s, asset %s, %s as found, %s as left\n", certificate.number,
           EditionName(asLeft.editionFlag), asLeft.asset,
           hasFound ? VerdictName(asFound.verdict) : "not verified", VerdictName(asLeft.verdict));
    if (hasFound && certificate.changeCount == 0)
        printf("No adjustment was made: the tables as found and as left are the same\n");
    else if (hasFound)
        printf("Adjustment: %d constant%s changed\n", (int)certificate.changeCount, certificate.changeCount == 1 ? "" : "s");
    static char shownOut[PROBLEM_PATH_LIMIT + 1], shownJson[PROBLEM_PATH_LIMIT + 1];
    ShowPath(options->out, shownOut);
    ShowPath(options->json != nullptr ? options->json : "", shownJson);
    printf("Written: %s%s%s\n", shownOut, options->json != nullptr ? " and " : "", shownJson);
    if (OutputIsLost()) {
        ReportLostOutput("the certificate is written all the same");
        return DEVICE_EXIT_FAILED;
    }
    return DEVICE_EXIT_DONE;
}
