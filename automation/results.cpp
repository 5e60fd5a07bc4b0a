#include "results.h"

const char* const s9p_err_string[S9P_RESULT_COUNT] = {
    "No error",
    "Cheksum error",
    "Communication error",
    "Protocol error",
    "Timeout error (send)",
    "Timeout error (receive)",
    "System error",
    "Not connected",
    "Invalid argument",
    "Permission denied",
    "Not implemented",
    "Not found",
    "Unknown error",
};
