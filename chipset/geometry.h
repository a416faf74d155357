// The display geometry: which host picture row each emulated line is drawn into, and
// which emulated line each host row shows. Rebuilt at every chipset reset from the host
// picture size and the lores, line-doubling and aspect-correction settings.
#pragma once

// Emulated line indices below it are never shown: 21, or 42 with line doubling.
extern int first_drawn_line;
// Emulated line indices: 313, or 626 with line doubling (two indices per line).
extern int line_count;
// line_count entries: the host row of each line index, or -1.
extern int* amiga_to_host_row;
// host_rows entries: the line drawn into each host row (halved with line doubling), or -1.
extern int* host_row_to_amiga_line;
extern int host_rows;
// The first line index, counted from first_drawn_line, whose row falls below the
// picture (halved with line doubling), or -1.
extern int bottom_cut_line;

// chipset_init: the tables are not allocated yet.
void geometry_init();
// Builds the tables for a picture of width x height host pixels.
void build_display_geometry(int width, int height, bool lores, bool line_doubling,
                            bool aspect_correction);
