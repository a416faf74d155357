// Passes the command line to emulator_main; its result is not used.
int emulator_main(int argc, char** argv);

int main(int argc, char** argv) {
    emulator_main(argc, argv);
    return 0;
}
