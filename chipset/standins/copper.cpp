// standin: stubs of the copper: the strobes are ignored, the copper never executes.
#include "chipset/copper.h"
#include "jov/events.h"

int copper_state;
int copper_enabled;
void copjmp1_write(uint16_t) {}
void copjmp2_write(uint16_t) {}
void copper_handler() { event_table[ev_copper].active = 0; }
void copper_update_dma_cost() {}
void copper_reset() {
    copper_state = 0;
    copper_enabled = 0;
    event_table[ev_copper].active = 0;
}
