#ifndef VANTREL_DEVICE_REPORTS_LAB_FILE_H
#define VANTREL_DEVICE_REPORTS_LAB_FILE_H

#include <stddef.h>
#include <stdint.h>

#include "vantrel-device/basics/free_text.h"
#include "vantrel-device/basics/problem.h"

// The laboratory's lab file (doc/certificate.md has an example): lines
// "key: value"; "#" lines and empty lines are skipped.
//   name: ...                once, required
//   address: ...             1 to 4 lines, in order
//   location: ...            once, required: where the work was done
//   country: ...             at most once: the laboratory's country, ISO 3166-1 alpha-2 ("DE")
//   email: ...               at most once: the laboratory's e-mail address ("lab@example.org")
//   customer: ...            at most once
//   customer-address: ...    at most 4 lines, in order: the customer's address
//   customer-contact: ...    at most once: whom the customer names for the work
//   customer-email: ...      at most once: the customer's e-mail address
//   authorised: ...          at most once: who authorises the certificate, "name, function"
//   authorised-on: ...       at most once: the day of the authorisation, "YYYY-MM-DD"
//   serial: ...              at most once: the item's serial number
//   procedure: ...           at most once: the laboratory's procedure, the method's identification
//   procedure-revision: ...  at most once: its revision
// Each value a free text (basics/free_text.h).

enum { LAB_FILE_LIMIT = 8192, LAB_ADDRESS_LINES = 4 };

struct LabFile {
    char name[FREE_TEXT_SIZE];
    int32_t addressCount;
    char address[LAB_ADDRESS_LINES][FREE_TEXT_SIZE];
    char location[FREE_TEXT_SIZE];
    char country[FREE_TEXT_SIZE];     // "" when not given, else two capital letters
    char email[FREE_TEXT_SIZE];       // "" when not given, else an address (IsTypedEmailAddress)
    char customer[FREE_TEXT_SIZE];    // "" when not given
    int32_t customerAddressCount;     // 0 when not given
    char customerAddress[LAB_ADDRESS_LINES][FREE_TEXT_SIZE];
    char customerContact[FREE_TEXT_SIZE];    // "" when not given
    char customerEmail[FREE_TEXT_SIZE];      // "" when not given, else an address
    char authorised[FREE_TEXT_SIZE];  // "" when not given
    char authorisedOn[FREE_TEXT_SIZE];  // "" when not given, else a valid day
    char serial[FREE_TEXT_SIZE];        // "" when not given
    char procedure[FREE_TEXT_SIZE];          // "" when not given
    char procedureRevision[FREE_TEXT_SIZE];  // "" when not given
};

// An e-mail address as a person types one: local-part@domain, no space,
// one "@", the domain two or more dot-separated labels of letters, digits
// and hyphens (or UTF-8 letters), the local part none of "(),:;<>[\]" and
// no dot at its ends or twice in a row.
bool IsTypedEmailAddress(const char *text, size_t length);

// Returns 0 with *lab filled, or -1 with problem saying which line is wrong.
int ParseLabFile(const char *text, size_t length, LabFile *lab, char problem[PROBLEM_TEXT_SIZE]);

// Reads the lab file at path; -1 after saying on standard error what is wrong.
int LoadLabFile(const char *path, LabFile *lab);

#endif
