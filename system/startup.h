// The expansion and system-integration steps of the start-up sequence.
#pragma once

void hardfile_install();
void fs_install();
void hostlib_install();
void remote_cli_install();
int fs_clear_mount_flags();
void trap_area_startup_hook();
