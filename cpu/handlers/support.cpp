// Out-of-line parts of the handler run-time helpers.
#include "cpu/handlers/support.h"

uint32_t get_disp_ea_020_full(uint32_t base, uint32_t ext) {
    if (ext & 0x80) base = 0;  // base suppress (for the PC form: no PC)
    uint32_t index = (ext & 0x40) ? 0 : extension_index(ext);
    switch ((ext >> 4) & 3) {
    case 2:
        base += uint32_t(int32_t(int16_t(get_iword(0))));
        cpu_regs.pc_host += 2;
        break;
    case 3:
        base += get_ilong(0);
        cpu_regs.pc_host += 4;
        break;
    default: break;
    }
    uint32_t outer = 0;
    switch (ext & 3) {
    case 2:
        outer = uint32_t(int32_t(int16_t(get_iword(0))));
        cpu_regs.pc_host += 2;
        break;
    case 3:
        outer = get_ilong(0);
        cpu_regs.pc_host += 4;
        break;
    default: break;
    }
    if (!(ext & 4)) base += index;       // pre-indexed
    if (ext & 3) base = get_long(base);  // memory indirection
    if (ext & 4) base += index;          // post-indexed
    return base + outer;
}
