// The copper: the display coprocessor that runs a list of MOVE, WAIT and SKIP
// instructions from chip RAM in step with the beam, in event slot 1.
#pragma once
#include <cstdint>

// What the copper does when its slot fires next.
enum copper_state_value : int {
    copper_stopped = 0,        // slot disarmed until the next strobe or frame end
    copper_fetch_request = 1,  // wait for the bus slots of the next instruction
    copper_fetch = 2,          // read the two words at copper_pc
    copper_skip_request = 3,   // a SKIP was taken: wait for the bus slots of the dropped one
    copper_skip_fetch = 4,     // read and drop the next instruction
    copper_wait = 5,           // decide how long a WAIT sleeps
    copper_waiting = 6,        // re-check the WAIT position
    copper_move = 7,           // write the register
    copper_skip = 8,           // test the SKIP position
};

// COPCON bit 1: MOVE may reach the registers from 0x040 up (the blitter's).
constexpr uint16_t COPCON_CDANG = 0x0002;
// Second word of WAIT and SKIP: bit 15 set means the blitter is not waited for.
constexpr uint16_t COPPER_BFD = 0x8000;

extern uint32_t copper_pc;
extern uint16_t copper_ir1, copper_ir2;
extern int copper_state;  // a copper_state_value
// 1 from a jump strobe until the copper stops; DMA switched back on re-arms it only then.
extern int copper_enabled;
// 1 while the copper sleeps in the blitter wait (WAIT 0x0001,0x0000).
extern int copper_waiting_blitter;
// 2: every access takes 2 cycles; -1: slowed inside the bitplane fetch.
extern int copper_cost_mode;

// The jump strobes (the written value is ignored): restart at COP1LC or COP2LC.
void copjmp1_write(uint16_t value);
void copjmp2_write(uint16_t value);
// Slot 1's handler: runs states until one of them arms or disarms the slot.
void copper_handler();
// Called by the blitter when a blit ends: wakes a copper in the blitter wait.
void copper_blitter_done();
// Recomputes copper_cost_mode after a change of DMACON, BPLCON0 or the vertical window.
void copper_update_cost_mode();
void copper_reset();

// The timing arithmetic, with the words of the current instruction, at line v and
// column h. copper_wait_cycles: cycles to the start of the wait line, 0 when the wait
// line is reached, -1 when it is not reached in this frame. copper_check_wait: 0 when the
// copper may go on now, else the cycles to sleep before checking again, -1 never in this
// frame. copper_access_cycles: the cycles n copper accesses take from the beam on.
int copper_wait_cycles(int v, int h);
int copper_check_wait(int v, int h);
int copper_access_cycles(int n);
