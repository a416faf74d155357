// Replaced by the real start-up sequence.
int emulator_main(int, char**) { return 0; }
