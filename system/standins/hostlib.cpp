// standin: stub of the host library gate: nothing is installed.
#include "jov/system.h"

void hostlib_install() {}
