#include <stdio.h>

#include "vantrel-device/basics/problem.h"

#include "frontend/console_input.h"
#include "frontend/console_setup.h"
#include "vantrel-device/verbs/device_command.h"
#include "vantrel-device/basics/interruption.h"
#include "vantrel-device/basics/tool_output.h"

static_assert((int)DEVICE_EXIT_INTERRUPTED == (int)INTERRUPTED_EXIT_STATUS, "one status for an interrupt");

int main(int argc, char **argv) {
    PrepareConsole();
    // The tool's answers count only with their line end: a cut "2" of
    // "26.06" is no reading, a cut "y" writes no table.
    SetConsoleCutLine(CONSOLE_CUT_LINE_IS_END);
    DeviceCommand command;
    char problem[PROBLEM_TEXT_SIZE];
    if (ParseDeviceCommand(argc, argv, &command, problem) != 0) {
        SayProblem("%s", problem);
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
    // Printing the results is part of the verb: "show > FILE" on a full disk
    // has shown nothing. A verb that has written a file or the device has
    // said so itself, and its status stands.
    if (OutputIsLost() && !LostOutputReported()) {
        ReportLostOutput(nullptr);
        return DEVICE_EXIT_NOTHING_DONE;
    }
    return status;
}
