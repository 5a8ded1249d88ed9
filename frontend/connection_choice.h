#ifndef FRONTEND_CONNECTION_CHOICE_H
#define FRONTEND_CONNECTION_CHOICE_H

#include <stdint.h>

#include "frontend/console_input.h"

// Chosen once per program run; every calibration run only reads it.
struct ConnectionChoice {
    int32_t type;                        // CONN_USB or CONN_ETHERNET
    char address[CONSOLE_WORD_SIZE];     // read only for Ethernet
};

#endif
