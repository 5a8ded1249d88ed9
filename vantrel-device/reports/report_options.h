#ifndef VANTREL_DEVICE_REPORTS_REPORT_OPTIONS_H
#define VANTREL_DEVICE_REPORTS_REPORT_OPTIONS_H

#include <stdint.h>

// What certificate and history are asked for; unset texts are null.
struct ReportOptions {
    const char *asFound;
    const char *asLeft;
    const char *lab;
    const char *number;
    const char *customer;
    const char *serial;        // certificate --serial: the item's serial number
    const char *authorisedOn;  // certificate --authorised-on: a valid day, "YYYY-MM-DD"
    int32_t intervalMonths;  // 0: no next-due date
    bool letter;             // the page size: Letter, else A4
    const char *json;
    const char *dcc;   // certificate --dcc: the DCC, PTB's XML
    const char *out;
    const char *html;  // history --html
};

enum { REPORT_INTERVAL_LIMIT = 120, HISTORY_RECORD_LIMIT = 64 };

#endif
