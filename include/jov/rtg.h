// The graphics card's hooks of the chipset reset and the frame end.
#pragma once

void picasso_reset();
// The display switches between the chipset picture (0) and the card's screen.
void picasso_display_switch(int rtg_on);
void picasso_show_screen(int rtg_on);
