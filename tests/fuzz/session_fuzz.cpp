// Fuzzes whole program sessions against the simulated Vantrel in this
// process: each input is typed at the program from its start until it
// ends, on a device that may fail one driver call.
//
// The program ends only through exit(0) in QuitProgram. This target is
// linked with --wrap=exit, so that during a session that exit jumps back
// here instead; the program itself is unchanged, and it holds nothing
// that a jump past its frames would leak (no allocation, no destructors).
//
// Input: byte 0 picks the device (bit 0: a Vantrel Apex, bit 1: the ideal
// profile), bytes 1 and 2 the driver call that fails (little-endian, 0 for
// none), the rest is what was typed.
#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "driver/morvaneio.h"
#include "frontend/console_input.h"
#include "tests/support/test_support.h"
#include "frontend/run_program.h"
#include "simulator/sim_settings.h"
#include "simulator/vantrel_sim_control.h"

extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status);

namespace {

const char EXIT_TEXT[] = "\nExiting program.  Press the Enter key to quit.";
const char DONE_TEXT[] = "Done calibrating.  Calibration values for the Vantrel were written to memory.";
const char MENU_TEXT[] = "\nVantrel calibration options: \n";
// The most one typed line can make the program print: two output
// calibrations of option 11 between one answer and the next.
const size_t OUTPUT_PER_LINE = 40000;

jmp_buf sessionEnd;
bool inSession = false;
int exitStatus = -1;

testsupport::TypedBytes typed;

int outputFile = -1;

[[noreturn]] void Fault(const char *what, const std::string &output) {
    size_t from = output.size() > 400 ? output.size() - 400 : 0;
    fprintf(stderr, "session fault: %s\n--- output, last part ---\n%s\n---\n", what, output.c_str() + from);
    abort();
}

#define EXPECT(condition, output)          \
    do {                                   \
        if (!(condition))                  \
            Fault(#condition, (output));   \
    } while (0)

struct StoredTable {
    bool read;
    double constants[CAL_CONSTANT_COUNT];
};

// The calibration memory as the driver reports it. A read may land on the
// call chosen to fail; a failed call has no effect, so the next try holds.
StoredTable ReadStoredTable() {
    StoredTable table = {};
    for (int attempt = 0; attempt < 2 && !table.read; attempt++) {
        DeviceHandle handle = 0;
        table.read = OpenMorvane(DEVICE_TYPE_VANTREL, CONN_USB, "1", 1, &handle) == MORVANE_NOERROR &&
                     eGet(handle, REQ_CAL_READ, 0, nullptr, (MorvaneExtra)table.constants) == MORVANE_NOERROR;
    }
    return table;
}

std::string TakeOutput() {
    std::string output;
    off_t size = lseek(outputFile, 0, SEEK_END);
    output.resize((size_t)size);
    if (size > 0 && pread(outputFile, &output[0], (size_t)size, 0) != size)
        output.clear();
    if (ftruncate(outputFile, 0) != 0 || lseek(outputFile, 0, SEEK_SET) != 0)
        Fault("the output file cannot be emptied", output);
    return output;
}

size_t Count(const std::string &text, const char *what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        count++;
    return count;
}

// Every report is the three lines, and the menu follows it at once.
void CheckReports(const std::string &output) {
    const std::string first = "Error number = ";
    for (size_t at = output.find(first); at != std::string::npos; at = output.find(first, at + 1)) {
        size_t string = output.find('\n', at) + 1;
        EXPECT(output.compare(string, 15, "Error string = ") == 0, output);
        size_t line = output.find('\n', string) + 1;
        EXPECT(output.compare(line, 21, "Source line number = ") == 0, output);
        size_t digits = line + 21;
        size_t end = output.find('\n', digits);
        EXPECT(end != std::string::npos && end > digits &&
                   output.find_first_not_of("0123456789", digits) == end,
               output);
        EXPECT(output.compare(end + 1, strlen(MENU_TEXT), MENU_TEXT) == 0, output);
    }
}

}  // namespace

extern "C" void __wrap_exit(int status) {
    if (inSession) {
        inSession = false;
        exitStatus = status;
        longjmp(sessionEnd, 1);
    }
    __real_exit(status);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    testsupport::ForgetInstruments();
    vsim::ClearSettings();
    // The program writes everything to standard output: keep it to check it.
    outputFile = (int)memfd_create("session-output", 0);
    if (outputFile < 0 || dup2(outputFile, STDOUT_FILENO) < 0) {
        perror("session output");
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3)
        return 0;
    bool apex = (data[0] & 1) != 0;
    bool ideal = (data[0] & 2) != 0;
    unsigned failCall = data[1] | (unsigned)data[2] << 8;
    typed = testsupport::TypedBytes{data + 3, size - 3, 0};

    vsim::ClearSettings();
    vsim::SetSetting("VANTREL_SIM_EDITION", apex ? "1" : "0");
    vsim::SetSetting("VANTREL_SIM_PROFILE", ideal ? "ideal" : "factory");
    VantrelSimReset();
    StoredTable before = ReadStoredTable();
    EXPECT(before.read, std::string());
    if (failCall != 0)
        vsim::SetSetting("VANTREL_SIM_FAIL", std::to_string(failCall).c_str());
    VantrelSimReset();

    SetConsoleByteSource(testsupport::ReadTypedByte, &typed);
    TakeOutput();
    exitStatus = -1;
    if (setjmp(sessionEnd) == 0) {
        inSession = true;
        RunProgram();
    }
    std::string output = TakeOutput();
    SetConsoleByteSource(nullptr, nullptr);

    EXPECT(exitStatus == 0, output);
    EXPECT(output.size() >= strlen(EXIT_TEXT) &&
               output.compare(output.size() - strlen(EXIT_TEXT), strlen(EXIT_TEXT), EXIT_TEXT) == 0,
           output);
    size_t lines = Count(std::string((const char *)typed.bytes, typed.size), "\n");
    EXPECT(output.size() <= (lines + 2) * OUTPUT_PER_LINE, output);
    CheckReports(output);

    StoredTable after = ReadStoredTable();
    EXPECT(after.read, output);
    bool changed = memcmp(before.constants, after.constants, sizeof before.constants) != 0;
    size_t writes = Count(output, DONE_TEXT);
    EXPECT(!changed || writes > 0, output);  // never a table nobody accepted
    EXPECT(writes <= Count(std::string((const char *)typed.bytes, typed.size), "y"), output);
    return 0;
}
