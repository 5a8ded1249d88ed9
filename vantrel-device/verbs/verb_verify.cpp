#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "calibration/cal_constants.h"
#include "calibration/cal_option.h"
#include "vantrel-device/device/device_link.h"
#include "vantrel-device/basics/tool_files.h"
#include "vantrel-device/basics/tool_output.h"
#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/verbs/verbs.h"
#include "vantrel-device/verification/verify_measure.h"
#include "vantrel-device/verification/verify_output.h"
#include "vantrel-device/verification/verify_points.h"
#include "vantrel-device/verification/verify_prompt.h"
#include "vantrel-device/record/record_write.h"

namespace {

enum Outcome { MEASURED = 0, FAILED = -1, INPUT_ENDED = -2 };

// The standards file, refused when damaged, or overdue unless allowed.
int LoadStandards(const VerifyOptions *options, const char *today, VerifyReport *report) {
    report->traceable = false;
    if (options->standards == nullptr)
        return 0;
    static char text[STANDARDS_FILE_LIMIT + 1];
    if (LoadToolFile(options->standards, text, STANDARDS_FILE_LIMIT, nullptr,
                     [](const char *whole, size_t length, void *parsed, char problem[PROBLEM_TEXT_SIZE]) {
                         return ParseStandardsFile(whole, length, static_cast<ReferenceStandards *>(parsed), problem);
                     },
                     &report->standards) != 0)
        return -1;
    const ReferenceStandard *standards[2] = {&report->standards.meter, &report->standards.thermometer};
    const char *names[2] = {"the reference meter", "the thermometer"};
    for (int i = 0; i < 2; i++) {
        if (!IsOverdue(standards[i], today))
            continue;
        if (!options->allowOverdue) {
            char problem[PROBLEM_TEXT_SIZE];
            snprintf(problem, sizeof problem,
                     "%s's calibration was due on %s: calibrate it, or verify with --allow-overdue, which the "
                     "record states",
                     names[i], standards[i]->due);
            return RefuseToolFile(options->standards, problem);
        }
        printf("Note: %s's calibration was due on %s (--allow-overdue)\n", names[i], standards[i]->due);
    }
    report->traceable = true;
    return 0;
}

// Checked before anything is measured, so that a verification is not
// lost to a record it cannot write; the write itself never replaces a file
// without --force either, nor anything but a regular file with it.
int CheckRecordOptions(const DeviceCommand *command) {
    const VerifyOptions *options = &command->verify;
    if (options->record == nullptr)
        return 0;
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(options->record, shown);
    FileKind kind = FILE_KIND_ABSENT;
    unsigned mode = 0;
    FileProblem problem;
    if (LookAtFile(options->record, &kind, &mode, &problem) != 0 || kind == FILE_KIND_ABSENT)
        return 0;  // the write says what is wrong, if anything is
    if (!command->force) {
        fprintf(stderr, "vantrel-device: %s exists; nothing verified (--force replaces it)\n", shown);
        return -1;
    }
    if (kind != FILE_KIND_REGULAR) {
        fprintf(stderr, "vantrel-device: %s is %s, which a record does not replace; nothing verified\n", shown,
                FileKindName(kind));
        return -1;
    }
    return 0;
}

int ReadCelsius(const VerifyDevice *device, double *celsius) {
    SampleMean sensor;
    if (ReadSamples(device, CH_TEMP_SENSOR, &sensor) != 0)
        return -1;
    *celsius = sensor.mean - KELVIN_OFFSET;
    return 0;
}

// One voltage: DAC0 and DAC1 set, the meter read, then every input range
// that covers it, and DAC1 on AIN1.
int MeasureVoltage(const VerifyDevice *device, int32_t index, Measurements *measured) {
    double volts = VERIFY_VOLTS[index];
    printf("\nSetting DAC0 to %.3f V\n", volts);
    if (SetOutputVolts(device, 0, volts) != 0 || SetOutputVolts(device, 1, volts) != 0)
        return FAILED;
    TypedReading *meter = &measured->meter[index];
    if (AskMeterReading(volts, &meter->value, &meter->resolution) != 0)
        return INPUT_ENDED;
    for (int32_t r = 0; r < measured->rangeCount; r++) {
        RangeReadings *range = &measured->ranges[r];
        if (!RangeCovers(range->option, volts))
            continue;
        const CalOptionEntry *entry = CalOptionEntryFor(range->option);
        if (SetInputRange(device, range->resolution, entry->rangeCode) != 0)
            return FAILED;
        // The zero reference, once for each range, with the first voltage.
        if (index == 0 && ReadSamples(device, CH_ZERO_REF, &range->zero) != 0)
            return FAILED;
        if (ReadSamples(device, CH_AIN0, &range->points[index]) != 0)
            return FAILED;
    }
    if (SetResolution(device, STANDARD_RESOLUTION) != 0 || ReadSamples(device, CH_AIN1, &measured->dac1[index]) != 0)
        return FAILED;
    return MEASURED;
}

int MeasureAll(VerifyDevice *device, VerifyReport *report, Measurements *measured) {
    if (ConfigureVerify(device) != 0 || ReadCelsius(device, &report->temperatureStart) != 0)
        return FAILED;
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++) {
        int outcome = MeasureVoltage(device, i, measured);
        if (outcome != MEASURED)
            return outcome;
    }
    printf("\n");
    if (AskThermometerReading(&measured->thermometer.value, &measured->thermometer.resolution) != 0)
        return INPUT_ENDED;
    if (ReadSamples(device, CH_TEMP_SENSOR, &measured->sensor) != 0)
        return FAILED;
    const CalOptionEntry *sensor = CalOptionEntryFor(CAL_OPTION_TEMPERATURE);
    measured->sensorCount = fabs(report->table.constants[sensor->slopeSlot]);
    return ReadCelsius(device, &report->temperatureEnd) == 0 ? MEASURED : FAILED;
}

void PrintHeader(const DeviceCommand *command, const VerifyReport *report, const Measurements *measured) {
    printf("Verifying a %s (edition flag %.17g) over %s: %s\n", EditionName(report->edition), report->edition,
           ConnectionName(command), VerifyKindName(report->kind));
    printf("Decision rule: %s\n", DecisionStatement(report->rule));
    if (report->traceable)
        printf("Reference standards: meter %s (certificate %s, due %s); thermometer %s (certificate %s, due %s)\n",
               report->standards.meter.identification, report->standards.meter.certificate,
               report->standards.meter.due, report->standards.thermometer.identification,
               report->standards.thermometer.certificate, report->standards.thermometer.due);
    else
        printf("Reference standards: none given (--standards FILE): the results are not traceable\n");
    printf("Input ranges:");
    for (int32_t r = 0; r < measured->rangeCount; r++)
        printf(" %d", (int)measured->ranges[r].option);
    printf("; DAC0 is set through its stored constants, and the meter read at each voltage.\n");
}

int WriteRecord(const DeviceCommand *command, const VerifyReport *report) {
    const VerifyOptions *options = &command->verify;
    RecordIdentity identity = {options->asset, options->technician, VANTREL_VERSION, options->allowOverdue};
    static char text[RECORD_TEXT_LIMIT];
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE];
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(options->record, shown);
    if (FormatRecord(report, &identity, text, sizeof text, &length, problem) != 0) {
        fprintf(stderr, "vantrel-device: %s: no record written: %s\n", shown, problem);
        return -1;
    }
    int written = WriteToolFile(options->record, text, length, command->force, problem);
    if (written == FILE_IO_EXISTS) {
        fprintf(stderr, "vantrel-device: %s exists; no record written (--force replaces it)\n", shown);
        return -1;
    }
    if (written == FILE_IO_FAILED) {
        fprintf(stderr, "vantrel-device: %s: no record written: %s\n", shown, problem);
        return -1;
    }
    if (written == FILE_IO_NOT_DURABLE) {
        fprintf(stderr, "vantrel-device: %s: the record is in place, but a crash may still undo it: %s\n", shown,
                problem);
        return -1;
    }
    printf("Record written to %s\n", shown);
    return 0;
}

int UsageError(const char *problem) {
    fprintf(stderr, "vantrel-device: %s\n", problem);
    PrintUsage(stderr);
    return -1;
}

// What the table's parser cannot see: options that need one another, and
// the texts a record keeps.
int CheckOptions(const DeviceCommand *command) {
    const VerifyOptions *options = &command->verify;
    if (options->record != nullptr && options->asset == nullptr)
        return UsageError("verify --record needs --asset ID: the device reports no serial number");
    if (command->force && options->record == nullptr)
        return UsageError("verify --force goes with --record FILE");
    const char *texts[2] = {options->asset, options->technician};
    const char *problems[2] = {"--asset: give 1 to 200 printable ASCII characters",
                               "--by: give 1 to 200 printable ASCII characters"};
    for (int i = 0; i < 2; i++) {
        if (texts[i] != nullptr && !IsRecordText(texts[i], strlen(texts[i])))
            return UsageError(problems[i]);
    }
    return 0;
}

}  // namespace

int RunVerify(const DeviceCommand *command) {
    const VerifyOptions *options = &command->verify;
    if (CheckOptions(command) != 0)
        return DEVICE_EXIT_USAGE;
    static VerifyReport report;
    static Measurements measured;
    memset(&report, 0, sizeof report);
    memset(&measured, 0, sizeof measured);
    report.kind = options->kind;
    report.rule = options->rule;
    if (FormatUtcTime(time(nullptr), report.date) != 0) {
        fprintf(stderr, "vantrel-device: the clock gives no time to verify with\n");
        return DEVICE_EXIT_FAILED;
    }
    char today[DAY_TEXT_SIZE];
    snprintf(today, sizeof today, "%.10s", report.date);
    if (LoadStandards(options, today, &report) != 0 || CheckRecordOptions(command) != 0)
        return DEVICE_EXIT_FAILED;

    report.driverVersion = GetDriverVersion();
    DeviceLink link;
    if (ConnectDevice(command, &link) != 0 || ReadDeviceTable(link.handle, &report.table) != 0)
        return DEVICE_EXIT_FAILED;
    report.edition = link.edition;
    report.ethernet = command->connection == CONN_ETHERNET;
    report.address = command->address;
    int32_t rangeOptions[VERIFY_QUANTITY_LIMIT];
    double resolutions[VERIFY_QUANTITY_LIMIT];
    measured.rangeCount = VerifiedRanges(link.edition, rangeOptions, resolutions);
    for (int32_t r = 0; r < measured.rangeCount; r++) {
        measured.ranges[r].option = rangeOptions[r];
        measured.ranges[r].resolution = resolutions[r];
    }
    PrintHeader(command, &report, &measured);

    VerifyDevice device = {link.handle, false};
    int outcome = MeasureAll(&device, &report, &measured);
    int restored = RestoreVerify(&device);
    if (outcome == INPUT_ENDED) {
        printf("\n");
        fprintf(stderr, "vantrel-device: the input ended before every reading was typed; nothing recorded\n");
        return DEVICE_EXIT_FAILED;
    }
    if (outcome != MEASURED || restored != 0)
        return DEVICE_EXIT_FAILED;
    if (FormatUtcTime(time(nullptr), report.finished) != 0) {
        fprintf(stderr, "vantrel-device: the clock gives no time to finish with\n");
        return DEVICE_EXIT_FAILED;
    }

    JudgeMeasurements(&measured, &report);
    printf("\nDevice temperature: %.2f degrees C at the start, %.2f at the end\n", report.temperatureStart,
           report.temperatureEnd);
    for (int32_t q = 0; q < report.quantityCount; q++)
        PrintQuantity(&report.quantities[q]);
    PrintSummary(&report);
    if (options->record != nullptr && WriteRecord(command, &report) != 0)
        return DEVICE_EXIT_FAILED;
    if (OutputIsLost()) {
        ReportLostOutput(options->record != nullptr ? "the record is written all the same" : nullptr);
        return DEVICE_EXIT_FAILED;
    }
    for (int32_t q = 0; q < report.quantityCount; q++) {
        if (report.quantities[q].verdict != VERDICT_PASS)
            return DEVICE_EXIT_FAILED;
    }
    return DEVICE_EXIT_DONE;
}
