#ifndef VANTREL_DEVICE_REPORT_OPTIONS_H
#define VANTREL_DEVICE_REPORT_OPTIONS_H

#include <stdint.h>

// What certificate and history are asked for; unset texts are null.
struct ReportOptions {
    const char *asFound;
    const char *asLeft;
    const char *lab;
    const char *number;
    const char *customer;
    int32_t intervalMonths;  // 0: no next-due date
    bool letter;             // the page size: Letter, else A4
    const char *json;
    const char *out;
    bool force;
    const char *html;                // history --html
    const char *const *records;      // history's RECORD arguments
    int32_t recordCount;
};

enum { REPORT_PROBLEM_SIZE = 120, REPORT_INTERVAL_LIMIT = 120 };

// Reads the options of certificate (history false) or history from
// argv[next] on. Returns 0, or -1 with problem saying what is wrong.
int ParseReportOptions(int argc, const char *const *argv, int next, bool history, ReportOptions *options,
                       char problem[REPORT_PROBLEM_SIZE]);

#endif
