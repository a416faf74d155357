// standin: stub of the hardfile device: nothing is installed.
#include "jov/system.h"

void hardfile_install() {}
