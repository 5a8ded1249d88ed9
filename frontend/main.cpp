/*
 * Hands control straight to RunProgram, which does not return.
 */
#include "frontend/run_program.h"

int main() { RunProgram(); }
