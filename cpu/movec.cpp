// MOVEC and the 32/64-bit multiply and divide of MULU.L/MULS.L and DIVU.L/DIVS.L.
#include <cstdint>

#include "cpu/cpu_regs.h"
#include "core/settings.h"

namespace {

// Whether the control register exists on the current CPU level.
bool movec_valid(uint32_t number) {
    // Levels 2 and up share the default case, which adds 0x002 and 0x802 to 0x804 to the four
    // registers of level 1.
    switch (current_settings.cpu_level) {
    case 0: return false;  // the 68000 has no MOVEC
    case 1: return number == 0x000 || number == 0x001 || number == 0x800 || number == 0x801;
    default: return number <= 0x002 || (number >= 0x800 && number <= 0x804);
    }
}

}  // namespace

// False means the illegal-instruction path has already run and no control register changed. The
// opcode passed on matters: for 0x4E7B, illegal_opcode can also stop the emulator when the PC is
// in ROM.
bool m68k_movec_write(uint32_t number, const uint32_t* source) {
    // Only the low 12 bits select the register, so 0x8801 selects 0x801.
    number &= 0xFFF;
    if (!movec_valid(number)) {
        illegal_opcode(0x4E7B);
        return false;
    }
    const uint32_t v = *source;
    switch (number) {
    case 0x000: cpu_regs.SFC = v & 7; break;
    case 0x001: cpu_regs.DFC = v & 7; break;
    case 0x002: CACR = v & 3; break;
    case 0x800: cpu_regs.USP = v; break;
    case 0x801: cpu_regs.VBR = v; break;
    case 0x802: CAAR = v & 0xFC; break;
    case 0x803:
        cpu_regs.MSP = v;
        // With M set, A7 is the live master stack pointer, so both copies must change together.
        if (cpu_regs.m) m68k_areg(7) = v;
        break;
    case 0x804:
        cpu_regs.ISP = v;
        if (!cpu_regs.m) m68k_areg(7) = v;
        break;
    }
    return true;
}

// On false, the destination is left unwritten.
bool m68k_movec_read(uint32_t number, uint32_t* destination) {
    number &= 0xFFF;
    if (!movec_valid(number)) {
        illegal_opcode(0x4E7A);
        return false;
    }
    uint32_t v = 0;
    switch (number) {
    case 0x000: v = cpu_regs.SFC; break;
    case 0x001: v = cpu_regs.DFC; break;
    case 0x002: v = CACR; break;
    case 0x800: v = cpu_regs.USP; break;
    case 0x801: v = cpu_regs.VBR; break;
    case 0x802: v = CAAR; break;
    // The saved MSP or ISP can lag behind A7 while that stack is active, so the active one is read
    // from A7.
    case 0x803: v = cpu_regs.m ? m68k_areg(7) : cpu_regs.MSP; break;
    case 0x804: v = cpu_regs.m ? cpu_regs.ISP : m68k_areg(7); break;
    }
    *destination = v;
    return true;
}

void m68k_divl(uint32_t, uint32_t divisor, uint32_t extension, uint32_t oldpc) {
    if (divisor == 0) {
        m68k_exception(5, oldpc);
        return;
    }
    // Extension 0x1C02, for example, divides the signed 64-bit pair D2:D1, leaving the quotient in
    // D1 and the remainder in D2.
    const int dq = (extension >> 12) & 7;
    const int dr = extension & 7;
    const bool is_signed = extension & 0x800;
    const bool wide = extension & 0x400;
    uint32_t quotient, remainder;
    bool valid;
    if (is_signed) {
        int64_t dividend = wide ? int64_t((uint64_t(m68k_dreg(dr)) << 32) | m68k_dreg(dq))
                                : int64_t(int32_t(m68k_dreg(dq)));
        int64_t d = int32_t(divisor);
        // The one quotient that does not fit even in 64 bits (and traps the host).
        if (dividend == INT64_MIN && d == -1) {
            valid = false;
            quotient = remainder = 0;
        } else {
            int64_t q = dividend / d;
            int64_t r = dividend % d;
            // Dividing in 64 bits lets overflow be detected afterwards: 0x80000000 / -1 gives
            // 2147483648, one above INT32_MAX.
            valid = q >= INT32_MIN && q <= INT32_MAX;
            quotient = uint32_t(q);
            remainder = uint32_t(r);
        }
    } else {
        uint64_t dividend = wide ? (uint64_t(m68k_dreg(dr)) << 32) | m68k_dreg(dq) : m68k_dreg(dq);
        uint64_t q = dividend / divisor;
        uint64_t r = dividend % divisor;
        valid = (q >> 32) == 0;
        quotient = uint32_t(q);
        remainder = uint32_t(r);
    }
    // On overflow both registers keep the dividend, and Z keeps its old value.
    if (!valid) {
        cpu_flags.n = 1;
        cpu_flags.v = 1;
        cpu_flags.c = 0;
        return;
    }
    cpu_flags.c = 0;
    cpu_flags.v = 0;
    cpu_flags.z = quotient == 0;
    cpu_flags.n = quotient >> 31;
    // The remainder goes first, so that the quotient survives when dr and dq are the same
    // register.
    m68k_dreg(dr) = remainder;
    m68k_dreg(dq) = quotient;
}

void m68k_mull(uint32_t, uint32_t source, uint32_t extension) {
    const int dl = (extension >> 12) & 7;
    const int dh = extension & 7;
    const bool is_signed = extension & 0x800;
    const bool wide = extension & 0x400;
    uint64_t product;
    if (is_signed) product = uint64_t(int64_t(int32_t(m68k_dreg(dl))) * int64_t(int32_t(source)));
    else product = uint64_t(m68k_dreg(dl)) * source;
    const uint32_t low = uint32_t(product), high = uint32_t(product >> 32);
    cpu_flags.c = 0;
    cpu_flags.v = 0;
    if (wide) {
        cpu_flags.z = product == 0;
        cpu_flags.n = int32_t(product >> 63);
        // If dh equals dl, the low half written last is what remains.
        m68k_dreg(dh) = high;
        m68k_dreg(dl) = low;
        return;
    }
    // The 32-bit form stores the low half; N and Z describe what it stores.
    cpu_flags.z = low == 0;
    cpu_flags.n = low >> 31;
    // A signed product fits when the high half merely repeats bit 31 of the low half. 0x10000 *
    // 0x8000 gives high 0 and low 0x80000000, so V is set; unsigned, the same product fits.
    if (is_signed)
        cpu_flags.v = !((high == 0 && !(low >> 31)) || (high == 0xFFFFFFFF && (low >> 31)));
    else cpu_flags.v = high != 0;
    m68k_dreg(dl) = low;
}
