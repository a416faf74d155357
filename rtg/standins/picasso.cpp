// standin: stubs of the graphics card: no card screen exists to reset or show.
#include "jov/rtg.h"

void picasso_reset() {}
void picasso_display_switch(int) {}
void picasso_show_screen(int) {}
