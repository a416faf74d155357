// Stand-ins for the expansion and system-integration steps of the start-up, the reset
// and the frame end that are not built yet. They install nothing.
#include "chipset/chip_parts.h"
#include "system/startup.h"

void hardfile_install() {}
void fs_install() {}
void hostlib_install() {}
void remote_cli_install() {}
int fs_clear_mount_flags() { return 0; }
void trap_area_startup_hook() {}

void autoconfig_reset() {}
void fs_free_units() {}
void fs_flush_aino_cache() {}
void picasso_reset() {}
void picasso_display_switch(int) {}
void picasso_show_screen(int) {}
