// The GUI hooks and the host's start-up hooks. The front end runs without a GUI: the
// hooks succeed and do nothing.
#include "jov/host.h"

int gui_open() { return 0; }
int gui_prepare() { return 0; }
void gui_close() {}
int startup_host_hook(int, char**) { return 0; }
void startup_empty_step() {}
