// standin: stub of the trap area's start-up hook: nothing is added to the area.
#include "jov/system.h"

void trap_area_startup_hook() {}
