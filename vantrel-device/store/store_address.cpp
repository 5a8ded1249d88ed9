#include "vantrel-device/store/store_address.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vantrel-device/basics/free_text.h"

namespace {

bool StartsWith(const char *text, const char *start) { return strncmp(text, start, strlen(start)) == 0; }

// "xyz://": a scheme of letters, digits, '+', '-' or '.' before "://".
bool HasScheme(const char *text) {
    const char *end = strstr(text, "://");
    if (end == nullptr || end == text)
        return false;
    for (const char *c = text; c < end; c++) {
        bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '+' ||
                  *c == '-' || *c == '.';
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

const char *StoreAddressText(const char *option) {
    if (option != nullptr)
        return option;
    const char *variable = getenv("VANTREL_STORE");
    return variable != nullptr && variable[0] != '\0' ? variable : nullptr;
}

int ParseStoreAddress(const char *text, StoreAddress *address, char problem[PROBLEM_TEXT_SIZE]) {
    char quoted[QUOTED_VALUE_ROOM + 1];
    if (text == nullptr || text[0] == '\0')
        return Refuse(problem, "%s", "the store's address is empty: give an SQLite file's path or postgresql://...");
    if (HoldsControlCharacter(text, strlen(text)))
        return Refuse(problem, "the store's address '%s' holds a control character", QuoteValue(text, quoted));
    address->text = text;
    if (StartsWith(text, "postgresql://") || StartsWith(text, "postgres://")) {
        address->kind = STORE_POSTGRES;
        return 0;
    }
    if (HasScheme(text))
        return Refuse(problem, "'%s' is no store's address: a path is an SQLite file, postgresql://... or "
                               "postgres://... a PostgreSQL database; no other kind is kept",
                      QuoteValue(text, quoted));
    address->kind = STORE_SQLITE;
    return 0;
}

void ShowStoreAddress(const StoreAddress *address, char shown[PROBLEM_PATH_LIMIT + 1]) {
    if (address->kind != STORE_POSTGRES) {
        ShowPath(address->text, shown);
        return;
    }
    // postgresql://user:password@host/...: the password is never shown.
    static char hidden[PROBLEM_PATH_LIMIT + 1];
    const char *scheme = strstr(address->text, "://") + 3;
    const char *at = strchr(scheme, '@');
    const char *slash = strchr(scheme, '/');
    const char *colon = strchr(scheme, ':');
    if (at != nullptr && (slash == nullptr || at < slash) && colon != nullptr && colon < at) {
        snprintf(hidden, sizeof hidden, "%.*s:***%s", (int)(colon - address->text), address->text, at);
        ShowPath(hidden, shown);
        return;
    }
    ShowPath(address->text, shown);
}
