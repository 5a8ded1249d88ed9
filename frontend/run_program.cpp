/*
 * Runs the console session from start to exit. RunProgram checks the driver, shows the
 * introduction, asks once for the connection and then loops over the menu, passing the same
 * ConnectionChoice to RunCalibration each time. The session ends only through QuitProgram, whether
 * from the driver check, from input ending at the introduction or from the menu's exit option.
 */
#include "frontend/run_program.h"

#include <stdio.h>

#include "calibration/cal_option.h"
#include "calibration/run_calibration.h"
#include "driver/morvaneio.h"
#include "frontend/connection_choice.h"
#include "frontend/console_input.h"
#include "frontend/console_prompt.h"
#include "frontend/console_setup.h"
#include "frontend/quit_program.h"
#include "measure/device_access.h"

namespace {

const char *const SUPPORT_EMAIL = "support@morvane.example";

// Returns only when DriverIsSupported accepts the driver, so the steps after it in RunProgram can
// count on that. The 2.48 in the message is plain text and takes no part in the decision.
void CheckDriverVersion() {
    double version = 0.0;
    if (DriverIsSupported(&version))
        return;
    printf("The current MorvaneIO driver version is %.2lf.  Driver version 2.48 or later\n", version);
    printf("is required for the Vantrel User Calibration Program.  For the latest driver,\n");
    printf("go to %s.\n", DRIVER_DOWNLOAD_PAGE);
    QuitProgram();
}

void PrintIntroduction() {
    printf("Vantrel User Calibration Program V0.92\nDecember 9th, 2011\n");
    printf("%s", SUPPORT_EMAIL);
    printf("\n\n");
    printf("The Morvane Vantrel is shipped from the factory fully calibrated.  This\n");
    printf("program allows you to recalibrate a Vantrel at a later time if needed.  A\n");
    printf("jumper from DAC0 to AIN0 is used to calibrate the analog inputs and\n");
    printf("DAC0.  The analog inputs on the Vantrel are multiplexed, so the same\n");
    printf("calibration constants apply for all channels.  DAC0 is simply used to\n");
    printf("create different voltages, and the accuracy of DAC0 is not important\n");
    printf("for the analog input calibration.  A reference meter must be connected\n");
    printf("to provide the\tactual voltage on DAC0/AIN0.  The calibration will only\n");
    printf("be as accurate as the reference meter.\n\n");
    printf("A jumper from DAC1 to AIN1 is used to calibrate DAC1, and the jumper\n");
    printf("from DAC0 to AIN0 is used to calibrate DAC0.  The analog inputs are\n");
    printf("used to measure the actual voltages (no reference meter required), so\n");
    printf("the analog inputs must be calibrated before calibrating the DACs.\n\n");
    printf("Press the Enter key to continue.\n");
}

// End of input quits here, since the dialogue that follows needs answers.
void WaitForEnter() {
    char ignored = 0;
    if (ScanChar(&ignored) == CONSOLE_READ_ENDED)
        QuitProgram();
}

// Leaves connection->type as one of the two offered values. The address is asked for and written
// only for Ethernet; for USB it keeps what the caller put there.
void ChooseConnection(ConnectionChoice *connection) {
    for (;;) {
        printf("\nChoose your connection type: \n");
        printf("1 - USB, first found\n");
        printf("2 - Ethernet\n");
        int32_t type = 0;
        // type is looked at only after AskInt succeeds, so an unreadable answer and a number such
        // as 3 both lead to the message and a new round.
        if (AskInt("\nEnter your choice : ", &type) == 0 && (type == CONN_USB || type == CONN_ETHERNET)) {
            connection->type = type;
            break;
        }
        printf("Invalid connection type\n");
    }
    if (connection->type != CONN_ETHERNET)
        return;
    while (AskWord("Enter your Vantrel's IP address: ", connection->address) != 0)
        printf("Invalid IP address string\n");
}

void PrintMenu() {
    printf("\nVantrel calibration options: \n");
    // Walks the option values one by one, so the single calibrations must stay consecutive from
    // CAL_OPTION_PM_5V to CAL_OPTION_TEMPERATURE.
    for (int32_t option = CAL_OPTION_PM_5V; option <= CAL_OPTION_TEMPERATURE; option++)
        printf("%d - %s\n", (int)option, CalOptionName(option));
    printf("%d - All\n", (int)CAL_OPTION_ALL);
    printf("%d - Exit program\n", (int)CAL_OPTION_EXIT);
}

}  // namespace

void RunProgram(void) {
    PrepareConsole();
    DiscardPendingInput();
    CheckDriverVersion();
    PrintIntroduction();
    WaitForEnter();

    // A complete USB choice to start from; its "0" address stays unless Ethernet is chosen.
    ConnectionChoice connection = {CONN_USB, "0"};
    ChooseConnection(&connection);

    for (;;) {
        PrintMenu();
        int32_t choice = 0;
        if (AskInt("\nEnter your choice : ", &choice) != 0) {
            printf("Invalid choice\n");
        } else if (choice >= CAL_OPTION_PM_5V && choice <= CAL_OPTION_ALL) {
            // The range takes in CAL_OPTION_ALL, so RunCalibration gets that value as it is and
            // this loop does not split it into single options. When it returns, the menu is shown
            // again.
            RunCalibration(choice, &connection);
        } else if (choice == CAL_OPTION_EXIT) {
            QuitProgram();
        } else {
            printf("Invalid choice\n");
        }
    }
}
