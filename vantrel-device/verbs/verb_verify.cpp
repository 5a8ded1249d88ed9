#include <stdio.h>
#include <string.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/clock.h"
#include "vantrel-device/basics/interruption.h"
#include "vantrel-device/basics/replaced_copy.h"
#include "vantrel-device/basics/tool_files.h"
#include "vantrel-device/basics/tool_output.h"
#include "vantrel-device/constants/table_compare.h"
#include "vantrel-device/device/device_link.h"
#include "vantrel-device/record/record_read.h"
#include "vantrel-device/record/record_write.h"
#include "vantrel-device/store/store_filing.h"
#include "vantrel-device/verbs/verbs.h"
#include "vantrel-device/verification/meter_default.h"
#include "vantrel-device/verification/standards_file.h"
#include "vantrel-device/verification/verify_output.h"
#include "vantrel-device/verification/verify_sequence.h"

namespace {

// Checked before anything is measured, so that a verification is not
// lost to a record it cannot write: whatever the write would refuse that
// can be told now. The write asks again (things change during a run): it
// never replaces a file without --force either, nor anything but a regular
// file with it.
int CheckRecordFile(const DeviceCommand *command) {
    const VerifyOptions *options = &command->verify;
    if (options->record == nullptr)
        return 0;
    const ToolFileUse uses[] = {{"--standards", options->standards, false}, {"--record", options->record, true}};
    if (RefuseOneFileTwice("verify", uses, 2, "nothing verified") != 0)
        return -1;
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(options->record, shown);
    FileKind kind = FILE_KIND_ABSENT;
    unsigned mode = 0;
    FileProblem problem;
    if (LookAtFile(options->record, &kind, &mode, &problem) == 0 && kind != FILE_KIND_ABSENT) {
        if (!command->force)
            return SayProblem("%s exists; nothing verified (--force replaces it)", shown);
        if (kind != FILE_KIND_REGULAR)
            return SayProblem("%s is %s, which a record does not replace; nothing verified", shown,
                              FileKindName(kind));
    }
    // The copy --force keeps of what it replaces, and the folder.
    char why[PROBLEM_TEXT_SIZE];
    if (CheckWritable(options->record, command->force, why) != FILE_IO_OK)
        return SayProblem("%s: nothing verified: %s", shown, why);
    return 0;
}

// What the record says of the verification before anything is measured.
void StartRecord(const DeviceCommand *command, VerificationRecord *record) {
    // Options left out become empty text, and the has... flags keep "not given" apart from "given
    // but empty". The asset has no such flag, so for it both come out as "". The copies are
    // bounded by snprintf, which cuts longer text and still ends it with a null.
    const VerifyOptions *options = &command->verify;
    record->kind = options->kind;
    record->rule = options->rule;
    snprintf(record->ruleStatement, sizeof record->ruleStatement, "%s", DecisionStatement(options->rule));
    snprintf(record->asset, sizeof record->asset, "%s", options->asset != nullptr ? options->asset : "");
    record->hasTechnician = options->technician != nullptr;
    snprintf(record->technician, sizeof record->technician, "%s", record->hasTechnician ? options->technician : "");
    snprintf(record->toolVersion, sizeof record->toolVersion, "%s", VANTREL_VERSION);
    record->allowOverdue = options->allowOverdue;
    record->ethernet = command->connection == CONN_ETHERNET;
    // An address is kept for an Ethernet connection alone; for any other connection the record's
    // address is empty whatever the command holds.
    snprintf(record->address, sizeof record->address, "%s", record->ethernet ? command->address : "");
    // The driver gives no serial number: only what the technician says.
    snprintf(record->item.manufacturer, sizeof record->item.manufacturer, "%s", "Morvane");
    record->item.hasSerial = options->serial != nullptr;
    snprintf(record->item.serial, sizeof record->item.serial, "%s", record->item.hasSerial ? options->serial : "");
    record->hasReceived = options->received != nullptr;
    snprintf(record->received, sizeof record->received, "%s", record->hasReceived ? options->received : "");
    record->hasCondition = options->condition != nullptr;
    snprintf(record->condition, sizeof record->condition, "%s", record->hasCondition ? options->condition : "");
}

// Used for both ends of the run, the date at the start and the finish time after measuring.
// Returns nonzero when the clock cannot be read or the time cannot be written as text, and text is
// then not to be used.
int StampRecord(const char *purpose, char text[UTC_TEXT_SIZE]) {
    int64_t now = 0;
    return ToolNow(purpose, &now) == 0 ? FormatUtcTime(now, text) : -1;
}

// The table read back once the measuring is done: the results stand for
// the table the record states only if the device still holds it, bit for
// bit (another program may have written it meanwhile). A failed read has
// been reported.
int CheckTableKept(DeviceHandle handle, const ConstantsTable *start) {
    static ConstantsTable end;
    if (ReadDeviceTable(handle, &end) != 0)
        return -1;
    if (SameTable(&end, start))
        return 0;
    printf("\nThe device's constants changed during the verification:\n");
    int32_t changed = PrintDifferences(start, &end, "at the start", "at the end");
    return SayProblem("%d of the %d constants changed during the verification (another program wrote the device); "
                      "nothing recorded",
                      (int)changed, (int)CAL_CONSTANT_COUNT);
}

// A clock that went back during the verification (a time service, a
// hand) would date a record that finished before it started, which no
// reader takes: refused, with the results already on the screen. The
// device is as it was, so it can be verified again at once.
int CheckClockKept(const VerificationRecord *record) {
    if (UtcSeconds(record->finished) >= UtcSeconds(record->date))
        return 0;
    return SayProblem("the clock went back during the verification (started %s, finished %s by it); nothing "
                      "recorded: set the clock right and verify again",
                      record->date, record->finished);
}

// With a store (--store, else VANTREL_STORE), the record file, once
// whole, filed as its bytes are on the disk. -1 after saying that the
// file is written but not filed, and how to file it later.
int FileInStore(const DeviceCommand *command) {
    const char *address = StoreAddressText(command->store.address);
    if (address == nullptr || command->verify.record == nullptr)
        return 0;
    static char text[RECORD_FILE_LIMIT + 1];
    static Store store;
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(command->verify.record, shown);
    char problem[PROBLEM_TEXT_SIZE];
    size_t length = 0;
    StoreAddress parsed;
    Filing filing;
    int filed = -1;
    if (ReadToolFile(command->verify.record, text, sizeof text, &length, problem) == 0 &&
        ParseStoreAddress(address, &parsed, problem) == 0 && OpenStore(&parsed, &store, problem) == 0) {
        filed = FileRecordText(&store, text, length, &filing, problem);
        CloseStore(&store);
    }
    if (filed != 0)
        return SayProblem("the record %s is written; filing it failed: %s; file it later with vantrel-device store "
                          "import",
                          shown, problem);
    char where[PROBLEM_PATH_LIMIT + 1];
    ShowStoreAddress(&parsed, where);
    printf("%s: record %lld in the store %s, checksum %s\n", filing.outcome == FILING_FILED ? "Filed" : "Already filed",
           (long long)filing.id, where, filing.checksum);
    return 0;
}

const char NOT_TOUCHED[] = "nothing recorded, the outputs not touched";
const char OUTPUTS_AT_0_V[] = "nothing recorded, both outputs at 0 V";

// After the outputs were set back: whether that worked is what the line
// says, on a line of its own after a prompt.
int SayInterruptedMeasuring(int restored) {
    printf("\n");
    return SayInterrupted(restored == 0 ? OUTPUTS_AT_0_V
                                        : "nothing recorded; the outputs could not all be set to 0 V (the line above "
                                          "says why)");
}

}  // namespace

int RunVerify(const DeviceCommand *command) {
    const VerifyOptions *options = &command->verify;
    static VerificationRecord record;
    static Measurements measured;
    static ReferenceStandards standards;
    memset(&record, 0, sizeof record);
    memset(&measured, 0, sizeof measured);
    if (CatchInterrupts() != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    StartRecord(command, &record);
    if (StampRecord("verify with", record.date) != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    char today[DAY_TEXT_SIZE];
    snprintf(today, sizeof today, "%.10s", record.date);
    if (options->standards != nullptr &&
        LoadStandardsFile(options->standards, options->allowOverdue, today, &standards) != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    NameStandards(options->standards != nullptr ? &standards : nullptr, today, &record);
    if (CheckRecordFile(command) != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    static ReferenceInstruments instruments;
    if (OpenReferenceInstruments(options, options->standards != nullptr ? &standards : nullptr, &record,
                                 &instruments) != 0)
        return Interrupted() ? SayInterrupted(NOT_TOUCHED) : DEVICE_EXIT_NOTHING_DONE;
    if (Interrupted()) {
        CloseReferenceInstruments(&instruments);
        return SayInterrupted(NOT_TOUCHED);
    }

    record.driverVersion = GetDriverVersion();
    DeviceLink link;
    if (ConnectDevice(command->connection, command->address, &link) != 0 ||
        ReadDeviceTable(link.handle, &record.table) != 0) {
        CloseReferenceInstruments(&instruments);
        return Interrupted() ? SayInterrupted(NOT_TOUCHED) : DEVICE_EXIT_NOTHING_DONE;
    }
    if (Interrupted()) {
        CloseReferenceInstruments(&instruments);
        return SayInterrupted(NOT_TOUCHED);
    }
    record.editionFlag = link.edition;
    record.apex = IsApexEdition(link.edition);
    snprintf(record.item.model, sizeof record.item.model, "%s", EditionName(link.edition));
    FormatTableChecksum(&record.table, record.tableCrc32);
    Quantity ranges[VERIFY_QUANTITY_LIMIT];
    double resolutions[VERIFY_QUANTITY_LIMIT];
    measured.rangeCount = VerifiedRanges(link.edition, ranges, resolutions);
    for (int32_t r = 0; r < measured.rangeCount; r++) {
        measured.ranges[r].option = ranges[r];
        measured.ranges[r].resolution = resolutions[r];
    }
    PrintVerifyHeader(&record, ranges, measured.rangeCount);

    VerifyDevice device = {link.handle, false};
    VerifyOutcome outcome = MeasureDevice(&device, &measured, &record, &instruments);
    // The same path as after a failure: outputs at code 0, raw modes off.
    int restored = RestoreVerify(&device);
    CloseReferenceInstruments(&instruments);
    if (Interrupted())
        return SayInterruptedMeasuring(restored);
    // Its line has said what failed.
    if (outcome == VERIFY_INSTRUMENT_FAILED)
        return DEVICE_EXIT_NOTHING_DONE;
    if (outcome == VERIFY_INPUT_ENDED) {
        printf("\n");
        SayProblem("the input ended before every reading was typed; nothing recorded");
        return DEVICE_EXIT_NOTHING_DONE;
    }
    // A bench fault is not a device fault: nothing of it is recorded.
    if (outcome == VERIFY_NO_JUMPER) {
        SayProblem("a jumper is missing (the line above says which): fit it and verify again; nothing recorded");
        return DEVICE_EXIT_NOTHING_DONE;
    }
    if (outcome != VERIFY_MEASURED || restored != 0 || CheckTableKept(link.handle, &record.table) != 0 ||
        StampRecord("finish with", record.finished) != 0)
        return DEVICE_EXIT_NOTHING_DONE;

    // No standards file: the readings' digits tell which default stands for the meter.
    if (TakeMeterDefault(&measured, &record) != 0)
        return DEVICE_EXIT_NOTHING_DONE;  // nothing recorded
    JudgeMeasurements(&measured, &record);
    PrintConditions(&record);
    for (int32_t q = 0; q < record.quantityCount; q++)
        PrintQuantity(&record, &record.quantities[q]);
    PrintSummary(&record);
    if (options->record != nullptr && CheckClockKept(&record) != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    // Until the record is in place an interrupt still leaves none.
    if (Interrupted())
        return SayInterrupted(OUTPUTS_AT_0_V);
    bool durable = true;
    if (options->record != nullptr) {
        int written = WriteRecordFile(options->record, command->force, &record);
        if (written == FILE_IO_ABANDONED)
            return SayInterrupted(OUTPUTS_AT_0_V);
        if (written != FILE_IO_OK && written != FILE_IO_NOT_DURABLE)
            return DEVICE_EXIT_NOTHING_DONE;
        // In place, but a crash may still undo it: recorded, not surely
        // (the store's copy, when filed, is).
        durable = written == FILE_IO_OK;
    }
    bool filed = FileInStore(command) == 0;
    if (!durable)
        return filed ? DEVICE_EXIT_NOT_ALL_GOOD : DEVICE_EXIT_NOT_FILED;
    if (OutputIsLost()) {
        ReportLostOutput(options->record != nullptr ? "the record is written all the same" : nullptr);
        if (!filed)
            return DEVICE_EXIT_NOT_FILED;
        return options->record != nullptr ? DEVICE_EXIT_NOT_ALL_GOOD : DEVICE_EXIT_NOTHING_DONE;
    }
    if (!filed)
        return DEVICE_EXIT_NOT_FILED;
    // Only a pass is a pass: a conditional pass lies within the limit by less than its uncertainty.
    return record.verdict == VERDICT_PASS ? DEVICE_EXIT_DONE : DEVICE_EXIT_NOT_ALL_GOOD;
}
