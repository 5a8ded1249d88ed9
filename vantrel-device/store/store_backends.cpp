// Which databases this build reaches. The Windows builds have neither
// library (Debian has none for them): they keep writing record files, and
// the store is reached from Linux with store import.
#include "vantrel-device/store/store_backends.h"

const StoreBackend *StoreBackendFor(StoreKind kind, char problem[PROBLEM_TEXT_SIZE]) {
#if defined(VANTREL_STORE_BACKENDS)
    if (kind == STORE_SQLITE)
        return &SQLITE_BACKEND;
    if (kind == STORE_POSTGRES)
        return &POSTGRES_BACKEND;
#else
    (void)kind;
#endif
    Refuse(problem, "%s", "this build reaches no store (the Windows builds have no SQLite or PostgreSQL library): "
                          "file the record files from Linux with vantrel-device store import");
    return nullptr;
}
