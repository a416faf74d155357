// standin: stub of the hardfile device: nothing is installed.
#include "jov/system.h"

void hardfile_install() {}
// No device: its names and init table are not in the trap area.
uint32_t hardfile_device_name_address() { return 0; }
uint32_t hardfile_id_string_address() { return 0; }
uint32_t hardfile_init_table_address() { return 0; }
