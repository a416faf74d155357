// What the chipset's frame end and reset call in the parts above it: the emulator traps'
// interrupt request and the filesystem of the system code, the graphics card's screen
// switch. Declared here, where the chipset needs them, and defined by the system code
// and the graphics card (whose headers include this one).
#pragma once

// ---- System code -----------------------------------------------------------------------

// Non-zero while a trap asks for the external interrupt; the line end publishes it.
extern int trap_int_request;
void publish_trap_int_request();
// Chipset reset: the autoconfig chain starts again, the filesystem units are freed.
void autoconfig_reset();
void fs_free_units();
// Frame end after a quit request.
void fs_flush_aino_cache();

// ---- Graphics card ---------------------------------------------------------------------

void picasso_reset();
// Screen switch (frame end and reset).
void picasso_display_switch(int rtg_on);
void picasso_show_screen(int rtg_on);
// The card screen's panning offsets (x_offset, y_offset), which the pointer-position trap
// adds to the host pointer while the card's screen is shown.
void picasso_pointer_offsets(int* x, int* y);
