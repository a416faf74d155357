/*
 * Passes the command line unchanged to emulator_main, whose result becomes the process's exit
 * status.
 */
#include "machine/startup.h"

int main(int argc, char** argv) { return emulator_main(argc, argv); }
