// The display registers the frame handlers read: BPLCON0 (its LACE bit) and the colour
// registers, and the line states of the first frame.
#include "chipset/display.h"

#include "chipset/chipset.h"
#include "chipset/custom.h"

void bplcon0_write(uint16_t value) { chipset_registers.bplcon0 = value; }

void color_write(uint16_t value, int colour) {
    if (colour >= 0 && colour < 32) chipset_registers.color[colour] = value;
}

void display_init() {
    for (int8_t& s : line_state) s = line_undecided;
}
