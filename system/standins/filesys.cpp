// standin: stubs of the host filesystem: no unit is installed, mounted or freed.
#include "jov/system.h"

void fs_install() {}
int fs_clear_mount_flags() { return 0; }
void fs_free_units() {}
void fs_flush_aino_cache() {}
