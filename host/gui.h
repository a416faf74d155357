// The GUI hooks and the empty host hooks of the start-up.
#pragma once

// GUI hooks: gui_open answers -1 (failed, go on), -2 (end with status 0) or other.
int gui_open();
int gui_prepare();
void gui_close();

// Empty start-up hooks.
int startup_host_hook(int argc, char** argv);
void startup_empty_step();
