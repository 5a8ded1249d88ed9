#include <stdio.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <signal.h>
#endif

#include "vantrel-device/device_command.h"
#include "vantrel-device/tool_output.h"

int main(int argc, char **argv) {
#if defined(_WIN32)
    // The answer to restore's question is read as the bytes it is, as on
    // Linux; the reader takes the "\r" of "\r\n" as part of the line.
    _setmode(0, _O_BINARY);
#else
    // A reader that has gone is lost output like a full disk: the write
    // fails and the verb says what it did, rather than dying unheard.
    signal(SIGPIPE, SIG_IGN);
#endif
    setvbuf(stdout, nullptr, _IONBF, 0);  // every text is on the screen before its read
    DeviceCommand command;
    char problem[COMMAND_PROBLEM_SIZE];
    if (ParseDeviceCommand(argc, argv, &command, problem) != 0) {
        fprintf(stderr, "vantrel-device: %s\n", problem);
        PrintUsage(stderr);
        return DEVICE_EXIT_USAGE;
    }
    int status = DEVICE_EXIT_DONE;
    if (command.help)
        PrintHelp();
    else if (command.version)
        PrintVersion();
    else
        status = command.verb->run(&command);
    // Exit 0 says the verb did all it says, and printing its results is
    // part of that: "show > FILE" on a full disk must fail.
    if (OutputIsLost()) {
        ReportLostOutput(nullptr);
        return DEVICE_EXIT_FAILED;
    }
    return status;
}
