// The 68881 floating-point unit: operand formats and addresses, general operations,
// conditions, FSAVE/FRESTORE, control-register moves and FMOVEM (see cpu/fpu.h).
//
// Built with -ffp-contract=off (cmake/generators.cmake): every product and sum is
// rounded on its own, as the host computes the same expressions.
#include "cpu/fpu.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "cpu/dispatch.h"  // the MOVEM bit tables
#include "cpu/handlers/support.h"
#include "cpu/cpu_regs.h"
#include "core/memory/memory.h"

// Runs the coprocessor instructions on host doubles. An operand comes from a register, memory or
// the instruction stream, is converted to double, combined in fpu_fpp and stored in cpu_regs.FP,
// and FPSR is set from the result for fpu_condition to read later. The handlers share pc_host:
// stream reads and addressing move it on, so extension words must be consumed in program order,
// and a refused form rewinds it before illegal_opcode. This table gives operand bytes by format;
// its second half, for A7 and immediates, differs just in giving a byte two.
const int fpu_format_size[16] = {4, 4, 12, 12, 2, 8, 1, 0, 4, 4, 12, 12, 2, 8, 2, 0};

namespace {

constexpr double quiet_nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// FMOVECR's constants by ROM offset, computed as the host computes these
// expressions (the offsets not listed are not implemented).
struct fpu_constant {
    uint8_t offset;
    double value;
};
const fpu_constant fpu_constants[] = {
    {0x00, 4.0 * std::atan(1.0)},                      // pi
    {0x0B, std::log10(2.0)},                           // log10(2)
    {0x0C, std::exp(1.0)},                             // e
    {0x0D, std::log(std::exp(1.0)) / std::log(2.0)},   // log2(e)
    {0x0E, std::log(std::exp(1.0)) / std::log(10.0)},  // log10(e)
    {0x0F, 0.0},
    {0x30, std::log(2.0)},   // ln(2)
    {0x31, std::log(10.0)},  // ln(10)
    {0x32, 1.0},
    {0x33, 10.0},
    {0x34, 100.0},
    {0x35, 1e4},
    {0x36, 1e8},
    {0x37, 1e16},
    {0x38, 1e32},
    {0x39, 1e64},
    {0x3A, 1e128},
    {0x3B, 1e256},
};

// Host pointer of the general instruction in progress: the illegal-form exit puts
// the PC back there.
uint8_t* fpu_instruction;

// Reads at the PC and steps over the word. Since m68k_getpc is derived from pc_host, a caller that
// needs the address of the extension word itself must take it before this call.
inline uint32_t stream_word() {
    uint32_t w = get_iword(0);
    cpu_regs.pc_host += 2;
    return w;
}
inline uint32_t stream_long() {
    uint32_t l = get_ilong(0);
    cpu_regs.pc_host += 4;
    return l;
}

// Rewinds the PC by `bytes` and raises the line-F exception.
void illegal_after(uint32_t opcode, int bytes) {
    cpu_regs.pc_host -= bytes;
    illegal_opcode(opcode);
}

// The two low three-bit fields of the opcode name the operand: 0xF23C gives mode 7 and register 4,
// the immediate form.
inline int ea_mode(uint32_t opcode) { return (opcode >> 3) & 7; }
inline int ea_reg(uint32_t opcode) { return opcode & 7; }

// Size of a format's operand for (An)+/-(An) with register `reg` (A7 stays even).
inline uint32_t step_size(int format, int reg) {
    // For a byte, entry 6 steps A0 by 1 while entry 14 steps A7 by 2; the other formats step both
    // alike.
    return uint32_t(fpu_format_size[reg == 7 ? format + 8 : format]);
}

// Tests the sign bit rather than v < 0, so that a negative NaN keeps its sign in the converted
// image.
inline uint32_t sign_of(double v) { return std::signbit(v) ? 0x80000000u : 0u; }

// The address of a memory operand for a read or a write of `size` bytes, with
// (An)+ and -(An) stepped and the immediate form placed at the PC (moved past it).
// False for the forms without an address (Dn, An, mode 7 registers 5-7); the
// immediate form only when `immediate` is allowed.
bool operand_location(uint32_t opcode, int format, bool immediate, uint32_t* address) {
    // The format is needed here because modes 3 and 4 step by the operand size.
    // fpu_operand_address returns An unstepped for those modes, so they are handled before it is
    // reached.
    const int mode = ea_mode(opcode), reg = ea_reg(opcode);
    switch (mode) {
    case 3:
        *address = m68k_areg(reg);
        m68k_areg(reg) += step_size(format, reg);
        return true;
    case 4:
        m68k_areg(reg) -= step_size(format, reg);
        *address = m68k_areg(reg);
        return true;
    case 7:
        if (reg == 4) {
            if (!immediate) return false;
            *address = m68k_getpc();
            // Immediates use the upper half of the size table, so a byte immediate takes a whole
            // word of the stream and the PC stays even. The address returned is that of the word,
            // and the reader picks the byte inside it.
            cpu_regs.pc_host += fpu_format_size[format + 8];
            return true;
        }
        [[fallthrough]];
    default: return fpu_operand_address(opcode, address);
    }
}

void read_longs(uint32_t address, uint32_t* out, int count) {
    for (int i = 0; i < count; i++) out[i] = get_long(address + 4 * uint32_t(i));
}
void write_longs(uint32_t address, const uint32_t* in, int count) {
    for (int i = 0; i < count; i++) put_long(address + 4 * uint32_t(i), in[i]);
}

// Rounds to an integer in double, halves upward (FINT): integers from 2^52 on,
// infinities and NaNs are already their own result. A zero result is +0.0.
double round_half_up(double v) {
    // The test is written negated so that a NaN, for which any ordered comparison is false, also
    // leaves here.
    if (!(std::fabs(v) < 0x1p52)) return v;
    // Adding a half and flooring sends 2.5 to 3 and -2.5 to -2, so ties go toward plus infinity
    // and not to even.
    double r = std::floor(v + 0.5);
    return r == 0 ? 0.0 : r;
}
// Truncates toward zero in double (FINTRZ); a zero result is +0.0.
double round_toward_zero(double v) {
    if (!(std::fabs(v) < 0x1p52)) return v;
    // Truncating -0.7 gives -0.0; the comparison with zero below is true for it as well and
    // replaces it with +0.0.
    double r = std::trunc(v);
    return r == 0 ? 0.0 : r;
}

// FMOD and FREM: dst - q * src with the quotient q rounded by `round`. A zero
// divisor or an infinite dividend has no remainder (NaN); an infinite divisor
// leaves a finite dividend as it is.
double remainder_by(double dst, double src, double (*round)(double)) {
    // The rounding function makes the difference between the two instructions. With dst 7 and src
    // 4 the quotient is 1.75: FMOD rounds it to 1 and leaves 3, FREM rounds it to 2 and leaves -1.
    // NaN operands pass these tests and come out of the arithmetic as NaN.
    if (src == 0 || std::isinf(dst)) return quiet_nan;
    if (std::isinf(src)) return dst;
    double q = round(dst / src);
    return dst - q * src;
}

// FSCALE: dst times 2 to the power of src truncated toward zero. The count is
// clamped first: beyond +-40000 every double overflows or underflows anyway.
double scale(double dst, double src) {
    // NaN has to leave before the conversion to int, which is undefined for it; the clamp keeps
    // infinities and huge counts inside int for the same reason. A src of -2.9 truncates to -2 and
    // divides dst by 4.
    if (std::isnan(src)) return quiet_nan;
    double n = std::trunc(src);
    if (n > 40000.0) n = 40000.0;
    if (n < -40000.0) n = -40000.0;
    return std::ldexp(dst, int(n));
}

// frexp yields a fraction in [0.5, 1), while the exponent wanted belongs to a mantissa in [1, 2),
// hence one less: 8.0 is 0.5 * 2^4 and gives 3.
double get_exponent(double v) {
    if (!std::isfinite(v)) return quiet_nan;
    int e;
    std::frexp(v, &e);
    return double(e - 1);
}
// Doubles the frexp fraction to match get_exponent: 12.0 is 0.75 * 2^4, so the mantissa is 1.5 and
// the exponent 3, and 1.5 * 2^3 is 12 again. The sign stays with the mantissa.
double get_mantissa(double v) {
    if (!std::isfinite(v)) return quiet_nan;
    int e;
    return 2.0 * std::frexp(v, &e);
}

// FCMP: the relation of dst to src, never the sign of their difference (which is a
// NaN for equal infinities).
void compare(double dst, double src) {
    // NaN must be tested first: it fails both comparisons below and would end up in the last
    // branch as "greater". The whole of FPSR is replaced, and neither operand is changed.
    if (std::isnan(dst) || std::isnan(src)) cpu_regs.FPSR = fpsr_nan;
    else if (dst == src) cpu_regs.FPSR = fpsr_z;
    else if (dst < src) cpu_regs.FPSR = fpsr_n;
    else cpu_regs.FPSR = 0;
}

// ---- control-register moves and FMOVEM ----

void move_control(uint32_t opcode, uint32_t extension) {
    // Bit 13 gives the direction, set for a store from the control registers. Bits 12 to 10 select
    // FPCR, FPSR and FPIAR, and the loops visit them in that order whatever the addressing mode.
    const bool out = extension & 0x2000;
    const uint32_t select = (extension >> 10) & 7;
    uint32_t* const regs[3] = {&cpu_regs.FPCR, &cpu_regs.FPSR, &cpu_regs.FPIAR};
    const uint32_t bits[3] = {4, 2, 1};
    const uint32_t count = uint32_t(std::popcount(select));
    const int mode = ea_mode(opcode), reg = ea_reg(opcode);

    if (mode == 0 || mode == 1) {
        // The register file holds D0-D7 followed by A0-A7, so mode 0 or 1 times 8 plus the number
        // reaches either kind. A single register serves the whole selection.
        uint32_t& r = cpu_regs.regs[mode * 8 + reg];
        for (int i = 0; i < 3; i++) {
            if (!(select & bits[i])) continue;
            if (out) r = *regs[i];
            else *regs[i] = r;
        }
        return;
    }
    if (mode == 7 && reg == 4) {
        if (out) return;
        // Immediate values follow in the instruction stream, four bytes for each selected
        // register, so the PC ends just past the last one.
        for (int i = 0; i < 3; i++)
            if (select & bits[i]) *regs[i] = stream_long();
        return;
    }
    uint32_t address;
    if (!fpu_operand_address(opcode, &address)) {
        fpu_illegal_form(opcode);
        return;
    }
    // fpu_operand_address has not stepped An, so the whole block is reserved here and then filled
    // upward. With A0 at 0x1000 and three registers, FPCR goes to 0xFF4, FPSR to 0xFF8 and FPIAR
    // to 0xFFC, the layout that (An)+ reads back.
    if (mode == 4) address -= 4 * count;
    uint32_t at = address;
    for (int i = 0; i < 3; i++) {
        if (!(select & bits[i])) continue;
        if (out) put_long(at, *regs[i]);
        else *regs[i] = get_long(at);
        at += 4;
    }
    // An is written after the transfers: past the block for (An)+, at its start for -(An). An
    // empty selection has a count of 0 and leaves it unchanged.
    if (mode == 3) m68k_areg(reg) = address + 4 * count;
    else if (mode == 4) m68k_areg(reg) = address;
}

// Moves the listed registers as 12-byte extended images. The upper bit of list_mode selects rising
// addresses and the lower bit a list held in a data register. In both directions the
// lower-numbered register ends up at the lower address, so a descending store can be read back by
// an ascending load.
void move_multiple(uint32_t opcode, uint32_t extension) {
    const bool out = extension & 0x2000;
    const uint32_t list_mode = (extension >> 11) & 3;
    const bool postincrement = list_mode & 2;
    const int mode = ea_mode(opcode), reg = ea_reg(opcode);
    uint32_t address;
    if (mode == 0 || mode == 1 || !fpu_operand_address(opcode, &address)) {
        fpu_illegal_form(opcode);
        return;
    }
    // The dynamic list takes the low byte of the data register named in bits 6 to 4. Both forms
    // are limited to eight bits because the list indexes the 256-entry MOVEM tables.
    uint32_t list = (list_mode & 1) ? m68k_dreg((extension >> 4) & 7) & 0xFF : extension & 0xFF;
    while (list) {
        // The list is mirrored between directions. For 0xC0 the ascending form takes FP0 then FP1,
        // the descending form FP7 then FP6. The loop ends at an empty list, so the tables' special
        // entries for 0 are not used as register numbers.
        const int fp = postincrement ? movem_highest_bit_rev[list] : movem_highest_bit[list];
        list = uint32_t(movem_clear_highest[list]);
        uint32_t image[3];
        if (postincrement) {
            if (out) {
                fpu_to_extended(cpu_regs.FP[fp], image);
                write_longs(address, image, 3);
            } else {
                read_longs(address, image, 3);
                cpu_regs.FP[fp] = fpu_from_extended(image);
            }
            address += 12;
        } else {
            address -= 12;
            if (out) {
                fpu_to_extended(cpu_regs.FP[fp], image);
                // The longs of one image are also written from the top down, so bus addresses keep
                // falling through the whole descending transfer.
                for (int i = 2; i >= 0; i--) put_long(address + 4 * uint32_t(i), image[i]);
            } else {
                for (int i = 2; i >= 0; i--) image[i] = get_long(address + 4 * uint32_t(i));
                cpu_regs.FP[fp] = fpu_from_extended(image);
            }
        }
    }
    // The running address has become the new An. With an empty list it still equals the old value.
    if (mode == 3 || mode == 4) m68k_areg(reg) = address;
}

}  // namespace

// ---- conversions ----

int32_t fpu_trunc(double v) {
    // The limits are checked before the cast because converting an out-of-range double to int32_t
    // is undefined. The lower limit is one below INT32_MIN since -2147483648.7 still truncates to
    // a valid value.
    if (std::isnan(v) || v >= 2147483648.0) return INT32_MAX;
    if (v <= -2147483649.0) return INT32_MIN;
    return int32_t(v);
}

// Rebuilds the value from its fields, so it does not depend on how the host treats NaN payloads.
// 0x3FC00000 has exponent 127 and fraction 0x400000: 0xC00000 * 2^-23 is 1.5. An exponent of 0 has
// no hidden leading bit and counts units of 2^-149. Zero of either sign becomes +0.0.
double fpu_from_single(uint32_t bits) {
    const uint32_t exponent = (bits >> 23) & 0xFF, fraction = bits & 0x7FFFFF;
    double v;
    if (exponent == 0xFF) v = fraction ? quiet_nan : infinity;
    else if (exponent == 0) {
        if (!fraction) return 0.0;
        v = std::ldexp(double(fraction), -149);
    } else v = std::ldexp(double(fraction | 0x800000), int(exponent) - 150);
    return (bits >> 31) ? -v : v;
}

uint32_t fpu_to_single(double v) {
    if (v == 0) return 0;
    const uint32_t s = sign_of(v);
    if (std::isnan(v)) return s | 0x7FFFFFFF;
    const double a = std::fabs(v);
    if (std::isinf(a)) return s | 0x7F800000;
    int e;
    double m = std::frexp(a, &e);
    // The frexp fraction starts at 0.5 and not 1, so the bias is 126 instead of 127: 1.0 is 0.5 *
    // 2^1 and gets exponent 127.
    int biased = e + 126;
    if (biased >= 1) {
        // Rounds half away from zero at the 24th bit.
        m += 0x1p-25;
        // Rounding can carry out of the fraction. The double just below 2.0 reaches 1.0 here, so
        // it is halved and its exponent goes from 127 to 128, which encodes exactly 2.0.
        if (m >= 1.0) {
            m *= 0.5;
            biased++;
        }
        // Checked after the carry, because rounding alone can push the largest values into the
        // exponent reserved for infinity.
        if (biased >= 255) return s | 0x7F800000;
        const uint32_t f = uint32_t(m * 0x1p24);
        return s | (uint32_t(biased) << 23) | (f & 0x7FFFFF);
    }
    // Below the normal range: a denormal (2^-149 units), rounded half away from zero;
    // 2^23 units is the smallest normal value, which the sum then spells.
    const double units = std::ldexp(a, 149);
    // The scaled value is below 2^23, so the cast cannot overflow. Half a unit rounds up to 1;
    // anything less gives a zero that keeps the sign bit.
    const double whole = std::floor(units);
    const uint32_t f = uint32_t(whole) + (units - whole >= 0.5 ? 1u : 0u);
    return s | f;
}

// Follows fpu_from_single with the wider fields. For a high word of 0x40080000 and a low word of 0
// the exponent is 1024 and the significand 2^52 + 2^51, which times 2^-51 is 3.0. The 53-bit
// integer converts to double without rounding.
double fpu_from_double(uint32_t high, uint32_t low) {
    const uint32_t exponent = (high >> 20) & 0x7FF;
    const uint64_t fraction = (uint64_t(high & 0xFFFFF) << 32) | low;
    double v;
    if (exponent == 0x7FF) v = fraction ? quiet_nan : infinity;
    else if (exponent == 0) {
        if (!fraction) return 0.0;
        v = std::ldexp(double(fraction), -1074);
    } else v = std::ldexp(double(fraction | (uint64_t(1) << 52)), int(exponent) - 1075);
    return (high >> 31) ? -v : v;
}

void fpu_to_double(double v, uint32_t out[2]) {
    out[0] = out[1] = 0;
    if (v == 0) return;
    const uint32_t s = sign_of(v);
    if (std::isnan(v)) {
        out[0] = s | 0x7FFFFFFF;
        out[1] = 0xFFFFFFFF;
        return;
    }
    const double a = std::fabs(v);
    if (std::isinf(a)) {
        out[0] = s | 0x7FF00000;
        return;
    }
    int e;
    const double m = std::frexp(a, &e);
    uint32_t biased = 0;
    uint64_t fraction;
    if (e + 1022 >= 1) {
        biased = uint32_t(e + 1022);
        // Scaling by 2^53 turns the fraction into an integer in [2^52, 2^53). The mask drops the
        // leading bit, which the format implies and does not store.
        fraction = uint64_t(std::ldexp(m, 53)) & ((uint64_t(1) << 52) - 1);
    } else {
        fraction = uint64_t(std::ldexp(a, 1074));  // a denormal, exactly
    }
    out[0] = s | (biased << 20) | uint32_t(fraction >> 32);
    out[1] = uint32_t(fraction);
}

double fpu_from_extended(const uint32_t in[3]) {
    const uint32_t exponent = (in[0] >> 16) & 0x7FFF;
    const uint64_t mantissa = (uint64_t(in[1]) << 32) | in[2];
    double v;
    if (exponent == 0x7FFF) v = (mantissa << 1) ? quiet_nan : infinity;  // integer bit ignored
    else {
        if (!mantissa) return 0.0;
        // The extended mantissa stores its leading bit, so none is added: exponent 0x3FFF with
        // mantissa 2^63 gives 1.0. Converting 64 bits to double rounds them to 53, and ldexp turns
        // exponents beyond double's range into infinity or zero.
        v = std::ldexp(double(mantissa), int(exponent) - 16383 - 63);
    }
    return (in[0] >> 31) ? -v : v;
}

void fpu_to_extended(double v, uint32_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    if (v == 0) return;
    const uint32_t s = sign_of(v);
    if (std::isnan(v)) {
        out[0] = s | 0x7FFF0000;
        out[1] = out[2] = 0xFFFFFFFF;
        return;
    }
    const double a = std::fabs(v);
    if (std::isinf(a)) {
        out[0] = s | 0x7FFF0000;
        return;
    }
    int e;
    const double m = std::frexp(a, &e);
    const uint64_t mantissa = uint64_t(std::ldexp(m, 64));  // [2^63, 2^64), exact
    // The exponent occupies the upper half of the first long and the lower half stays zero. For
    // 1.0 frexp returns e = 1, giving 0x3FFF0000, 0x80000000, 0. Denormal doubles need no special
    // case, since frexp normalizes them and the wider exponent can hold the result.
    out[0] = s | (uint32_t(e + 16382) << 16);
    out[1] = uint32_t(mantissa >> 32);
    out[2] = uint32_t(mantissa);
}

// Spells the decimal digits as text and leaves the rounding to from_chars. The longs 0x00020003,
// 0x50000000, 0 become "3.5000000000000000E002", which is 350.
double fpu_from_packed(const uint32_t in[3]) {
    if ((in[0] & 0x7FFF0000) == 0x7FFF0000) {
        const double v = (in[1] | in[2]) ? quiet_nan : infinity;
        return (in[0] >> 31) ? -v : v;
    }
    // The text of the number; a digit field above 9 becomes a character that ends
    // the number there.
    char text[32];
    // At most 24 characters are written: two signs, seventeen mantissa digits, the point, the E
    // and three exponent digits. No terminator is needed because from_chars is given the end.
    int n = 0;
    if (in[0] >> 31) text[n++] = '-';
    text[n++] = char('0' + (in[0] & 15));
    text[n++] = '.';
    for (int i = 0; i < 16; i++) {
        const uint32_t word = i < 8 ? in[1] : in[2];
        text[n++] = char('0' + ((word >> (28 - 4 * (i & 7))) & 15));
    }
    text[n++] = 'E';
    const bool negative_exponent = in[0] & 0x40000000;
    if (negative_exponent) text[n++] = '-';
    for (int shift = 24; shift >= 16; shift -= 4) text[n++] = char('0' + ((in[0] >> shift) & 15));
    double v = 0.0;
    const std::from_chars_result r = std::from_chars(text, text + n, v);
    // from_chars leaves v alone when the number is out of range, so the exponent's sign has to
    // tell overflow from underflow: 1E999 becomes infinity and 1E-999 zero.
    if (r.ec == std::errc::result_out_of_range) {
        v = negative_exponent ? 0.0 : infinity;
        if (in[0] >> 31) v = -v;
    } else if (r.ec != std::errc()) {
        v = 0.0;  // no number at all: a bad integer digit
    }
    return v;
}

void fpu_to_packed(double v, uint32_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    if (!std::isfinite(v)) {
        out[0] = sign_of(v) | 0x7FFF0000;
        if (std::isnan(v)) out[1] = out[2] = 0xFFFFFFFF;
        return;
    }
    // One integer digit, sixteen fraction digits and the exponent, in the C locale's
    // spelling whatever the host's locale.
    char text[48];
    // The spare byte is for the terminator, which stops the digit scans below. The text for 350.0
    // is "3.5000000000000000e+02", which packs to 0x00020003, 0x50000000, 0.
    const std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, v,
                                                 std::chars_format::scientific, 16);
    *r.ptr = 0;
    const char* p = text;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (*p == '-') {
        out[0] |= 0x80000000;
        p++;
    }
    if (*p == '+') p++;
    if (digit(*p)) out[0] |= uint32_t(*p++ - '0');
    if (*p == '.') p++;
    for (int i = 0; i < 16; i++) {
        uint32_t d = 0;
        if (digit(*p)) d = uint32_t(*p++ - '0');
        uint32_t& word = out[i < 8 ? 1 : 2];
        word = (word << 4) | d;
    }
    if (*p == 'e' || *p == 'E') {
        p++;
        if (*p == '-') {
            out[0] |= 0x40000000;
            p++;
        } else if (*p == '+') p++;
        uint32_t exponent = 0;
        // to_chars writes two or three exponent digits. Shifting in one digit at a time keeps them
        // right-aligned, so "02" becomes 0x002 and "308" becomes 0x308.
        for (int i = 0; i < 3 && digit(*p); i++) exponent = (exponent << 4) | uint32_t(*p++ - '0');
        out[0] |= exponent << 16;
    }
}

// Overwrites all of FPSR, so no condition from an earlier operation remains. NaN goes first
// because both comparisons are false for it. Minus zero sets just the zero bit, and minus infinity
// the negative bit.
void fpu_set_fpsr(double result) {
    if (std::isnan(result)) cpu_regs.FPSR = fpsr_nan;
    else cpu_regs.FPSR = (result < 0 ? fpsr_n : 0) | (result == 0 ? fpsr_z : 0);
}

// ---- operands ----

bool fpu_operand_address(uint32_t opcode, uint32_t* address) {
    // Consumes the extension words that the mode needs and does no register stepping: for modes 3
    // and 4 it returns An as it stands, and each caller steps by its own operand size. Register
    // modes and the immediate form return false with nothing consumed.
    const int mode = ea_mode(opcode), reg = ea_reg(opcode);
    switch (mode) {
    case 2:
    case 3:
    case 4: *address = m68k_areg(reg); return true;
    case 5: {
        const uint32_t disp = uint32_t(int32_t(int16_t(stream_word())));
        *address = m68k_areg(reg) + disp;
        return true;
    }
    case 6: *address = get_disp_ea_020(m68k_areg(reg)); return true;
    case 7:
        switch (reg) {
        case 0: *address = uint32_t(int32_t(int16_t(stream_word()))); return true;
        case 1: *address = stream_long(); return true;
        case 2: {
            // The base is the address of the displacement word, so it must be read before
            // stream_word moves the PC. A displacement of 0x10 stored at 0x1000 gives 0x1010.
            const uint32_t base = m68k_getpc();
            *address = base + uint32_t(int32_t(int16_t(stream_word())));
            return true;
        }
        case 3: *address = get_disp_ea_020(m68k_getpc()); return true;
        default: return false;
        }
    default: return false;
    }
}

bool fpu_read_operand(uint32_t opcode, int format, double* value) {
    const int mode = ea_mode(opcode), reg = ea_reg(opcode);
    if (mode == 0) {
        // A data register holds 32 bits, so the three wider formats are refused. Word and byte
        // operands use the low end of the register and are sign-extended.
        const uint32_t d = m68k_dreg(reg);
        switch (format) {
        case fpu_format_L: *value = double(int32_t(d)); return true;
        case fpu_format_W: *value = double(int16_t(d)); return true;
        case fpu_format_B: *value = double(int8_t(d)); return true;
        case fpu_format_S: *value = fpu_from_single(d); return true;
        default: return false;
        }
    }
    if (mode == 1) return false;
    const bool immediate = mode == 7 && reg == 4;
    uint32_t address;
    if (!operand_location(opcode, format, true, &address)) return false;
    uint32_t image[3];
    switch (format) {
    case fpu_format_L: *value = double(int32_t(get_long(address))); return true;
    case fpu_format_W: *value = double(int16_t(get_word(address))); return true;
    // An immediate byte lies in the low half of its word, which is the second byte in big-endian
    // memory, hence the extra 1.
    case fpu_format_B:
        *value = double(int8_t(get_byte(immediate ? address + 1 : address)));
        return true;
    case fpu_format_S: *value = fpu_from_single(get_long(address)); return true;
    case fpu_format_D:
        read_longs(address, image, 2);
        *value = fpu_from_double(image[0], image[1]);
        return true;
    case fpu_format_X:
        read_longs(address, image, 3);
        *value = fpu_from_extended(image);
        return true;
    case fpu_format_P:
        read_longs(address, image, 3);
        *value = fpu_from_packed(image);
        return true;
    default: return false;
    }
}

bool fpu_write_operand(uint32_t opcode, int format, double value) {
    const int mode = ea_mode(opcode), reg = ea_reg(opcode);
    if (mode == 0) {
        uint32_t& d = m68k_dreg(reg);
        switch (format) {
        case fpu_format_L: d = uint32_t(fpu_trunc(value)); return true;
        // Word and byte stores keep the rest of the register: writing -2.0 as a word over
        // 0x12345678 leaves 0x1234FFFE.
        case fpu_format_W:
            d = (d & 0xFFFF0000) | (uint32_t(fpu_trunc(value)) & 0xFFFF);
            return true;
        case fpu_format_B: d = (d & 0xFFFFFF00) | (uint32_t(fpu_trunc(value)) & 0xFF); return true;
        case fpu_format_S: d = fpu_to_single(value); return true;
        default: return false;
        }
    }
    if (mode == 1) return false;
    // An immediate destination would write into the program: refused.
    uint32_t address;
    if (!operand_location(opcode, format, false, &address)) return false;
    uint32_t image[3];
    switch (format) {
    case fpu_format_L: put_long(address, uint32_t(fpu_trunc(value))); return true;
    case fpu_format_W: put_word(address, uint32_t(fpu_trunc(value)) & 0xFFFF); return true;
    case fpu_format_B: put_byte(address, uint32_t(fpu_trunc(value)) & 0xFF); return true;
    case fpu_format_S: put_long(address, fpu_to_single(value)); return true;
    case fpu_format_D:
        fpu_to_double(value, image);
        write_longs(address, image, 2);
        return true;
    case fpu_format_X:
        fpu_to_extended(value, image);
        write_longs(address, image, 3);
        return true;
    case fpu_format_P:
        fpu_to_packed(value, image);
        write_longs(address, image, 3);
        return true;
    default: return false;
    }
}

// ---- the general instruction ----

void fpu_illegal_form(uint32_t opcode) {
    // fpu_fpp records the start of the instruction, so this works however many extension words
    // were consumed before the form was refused. Handlers that do not go through fpu_fpp must
    // rewind by themselves.
    cpu_regs.pc_host = fpu_instruction;
    illegal_opcode(opcode);
}

void fpu_fpp(uint32_t opcode, uint16_t extension) {
    // The opcode and the extension word are already behind the PC on entry, so the instruction
    // starts four bytes back. This has to be set before any path that can call fpu_illegal_form.
    fpu_instruction = cpu_regs.pc_host - 4;
    const uint32_t cls = uint32_t(extension) >> 13;
    switch (cls) {
    case 0:
    case 2: break;
    case 3:
        // For a store the extension fields change roles: bits 12 to 10 give the memory format and
        // bits 9 to 7 the source register. FPSR is left as it was.
        if (!fpu_write_operand(opcode, (extension >> 10) & 7, cpu_regs.FP[(extension >> 7) & 7]))
            fpu_illegal_form(opcode);
        return;
    case 4:
    case 5: move_control(opcode, extension); return;
    case 6:
    case 7: move_multiple(opcode, extension); return;
    default: fpu_illegal_form(opcode); return;
    }

    // A reference, so two-operand instructions read the old value as their left operand and the
    // result later replaces it in place.
    double& dst = cpu_regs.FP[(extension >> 7) & 7];
    // A memory source with format field 7 selects the constant table and has no operand. It must
    // be caught before the fetch below, which would take the 7 for a data format.
    if ((extension & 0xFC00) == 0x5C00) {
        const uint32_t offset = extension & 0x7F;
        for (const fpu_constant& c : fpu_constants) {
            if (c.offset != offset) continue;
            dst = c.value;
            fpu_set_fpsr(dst);
            return;
        }
        fpu_illegal_form(opcode);
        return;
    }

    double src;
    // Bit 14 clear takes another FP register, set takes an operand in the given format. src is a
    // copy, so writing dst later cannot change it even when both name the same register.
    if (!(extension & 0x4000)) src = cpu_regs.FP[(extension >> 10) & 7];
    else if (!fpu_read_operand(opcode, (extension >> 10) & 7, &src)) {
        fpu_illegal_form(opcode);
        return;
    }

    double result;
    switch (extension & 0x7F) {
    case 0x00: result = src; break;                                        // FMOVE
    case 0x01: result = round_half_up(src); break;                         // FINT
    case 0x02: result = std::sinh(src); break;                             // FSINH
    case 0x03: result = round_toward_zero(src); break;                     // FINTRZ
    case 0x04: result = std::sqrt(src); break;                             // FSQRT
    case 0x06: result = std::log1p(src); break;                            // FLOGNP1
    case 0x08: result = std::expm1(src); break;                            // FETOXM1
    case 0x09: result = std::tanh(src); break;                             // FTANH
    case 0x0A: result = std::atan(src); break;                             // FATAN
    case 0x0C: result = std::asin(src); break;                             // FASIN
    case 0x0D: result = std::atanh(src); break;                            // FATANH
    case 0x0E: result = std::sin(src); break;                              // FSIN
    case 0x0F: result = std::tan(src); break;                              // FTAN
    case 0x10: result = std::exp(src); break;                              // FETOX
    case 0x11: result = std::pow(2.0, src); break;                         // FTWOTOX
    case 0x12: result = std::pow(10.0, src); break;                        // FTENTOX
    case 0x14: result = std::log(src); break;                              // FLOGN
    case 0x15: result = std::log10(src); break;                            // FLOG10
    case 0x16: result = std::log2(src); break;                             // FLOG2
    case 0x18: result = src < 0 ? -src : src; break;                       // FABS
    case 0x19: result = std::cosh(src); break;                             // FCOSH
    case 0x1A: result = -src; break;                                       // FNEG
    case 0x1C: result = std::acos(src); break;                             // FACOS
    case 0x1D: result = std::cos(src); break;                              // FCOS
    case 0x1E: result = get_exponent(src); break;                          // FGETEXP
    case 0x1F: result = get_mantissa(src); break;                          // FGETMAN
    case 0x20:                                                             // FDIV
    case 0x24: result = dst / src; break;                                  // FSGLDIV
    case 0x21: result = remainder_by(dst, src, round_toward_zero); break;  // FMOD
    case 0x22: result = dst + src; break;                                  // FADD
    case 0x23:                                                             // FMUL
    case 0x27: result = dst * src; break;                                  // FSGLMUL
    case 0x25: result = remainder_by(dst, src, round_half_up); break;      // FREM
    case 0x26: result = scale(dst, src); break;                            // FSCALE
    case 0x28: result = dst - src; break;                                  // FSUB
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:
    case 0x34:
    case 0x35:
    case 0x36:
    case 0x37:  // FSINCOS: the sine to FPn, then the cosine to FPc
        // The cosine still uses the original angle when the source register is also dst, because
        // src was copied. If both results name one register, the cosine is what remains.
        dst = std::sin(src);
        cpu_regs.FP[extension & 7] = std::cos(src);
        fpu_set_fpsr(dst);
        return;
    // Comparing and testing return early so that dst keeps its value and just FPSR changes.
    case 0x38: compare(dst, src); return;       // FCMP
    case 0x3A: fpu_set_fpsr(src); return;       // FTST
    default: fpu_illegal_form(opcode); return;  // after the source was fetched
    }
    // A NaN result is the 68881's default NaN, whatever sign the host gave it.
    if (std::isnan(result)) result = quiet_nan;
    dst = result;
    fpu_set_fpsr(result);
}

// ---- conditions ----

int fpu_condition(uint32_t code) {
    // Returns -1 for a code with bit 5 set, which each caller turns into an illegal instruction;
    // otherwise 1 or 0. Bit 4 is ignored below, so paired names such as EQ (0x01) and SEQ (0x11)
    // give the same answer.
    if (code & 0x20) return -1;
    const uint32_t fpsr = cpu_regs.FPSR;
    // An unordered result makes the "ordered" codes 1 to 7 fail and the "unordered" codes 8 to 13
    // hold. After comparing 1 with 2 just n is set, so OLT holds and UGE does not.
    const bool n = fpsr & fpsr_n, z = fpsr & fpsr_z, nan = fpsr & fpsr_nan;
    bool t;
    switch (code & 15) {
    case 0x0: t = false; break;             // F, SF
    case 0x1: t = z; break;                 // EQ, SEQ
    case 0x2: t = !(nan || z || n); break;  // OGT, GT
    case 0x3: t = z || !(nan || n); break;  // OGE, GE
    case 0x4: t = n && !(nan || z); break;  // OLT, LT
    case 0x5: t = z || (n && !nan); break;  // OLE, LE
    case 0x6: t = !(nan || z); break;       // OGL, GL
    case 0x7: t = !nan; break;              // OR, GLE
    case 0x8: t = nan; break;               // UN, NGLE
    case 0x9: t = nan || z; break;          // UEQ, NGL
    case 0xA: t = nan || !(n || z); break;  // UGT, NLE
    case 0xB: t = nan || z || !n; break;    // UGE, NLT
    case 0xC: t = nan || (n && !z); break;  // ULT, NGE
    case 0xD: t = nan || z || n; break;     // ULE, NGT
    case 0xE: t = !z; break;                // NE, SNE
    default: t = true; break;               // T, ST
    }
    return t ? 1 : 0;
}

void fpu_fscc(uint32_t opcode, uint16_t condition) {
    const int holds = fpu_condition(condition & 0x3F);
    if (holds < 0) {
        illegal_after(opcode, 4);
        return;
    }
    const uint32_t value = holds ? 0xFF : 0x00;
    const int mode = ea_mode(opcode), reg = ea_reg(opcode);
    if (mode == 0) {
        m68k_dreg(reg) = (m68k_dreg(reg) & 0xFFFFFF00) | value;
        return;
    }
    // Kept because addressing may consume further words. fpu_instruction cannot be used here, as
    // it belongs to fpu_fpp.
    uint8_t* const instruction = cpu_regs.pc_host - 4;
    uint32_t address;
    if (!fpu_operand_address(opcode, &address)) {
        cpu_regs.pc_host = instruction;
        illegal_opcode(opcode);
        return;
    }
    // The address came back unstepped: (An)+ writes at the old An, while -(An) lowers the register
    // first and writes at the new value.
    const uint32_t step = uint32_t(addr_reg_byte_step[reg]);
    if (mode == 3) m68k_areg(reg) += step;
    else if (mode == 4) address = m68k_areg(reg) -= step;
    put_byte(address, value);
}

void fpu_fdbcc(uint32_t opcode, uint16_t condition) {
    // The branch is relative to the displacement word itself, so its address is taken before the
    // word is consumed.
    const uint32_t displacement_address = m68k_getpc();
    const uint32_t displacement = uint32_t(int32_t(int16_t(stream_word())));
    const int holds = fpu_condition(condition & 0x3F);
    if (holds < 0) {
        illegal_after(opcode, 6);
        return;
    }
    if (holds) return;
    uint32_t& d = m68k_dreg(ea_reg(opcode));
    // Counts in the low 16 bits and keeps the upper half of the register. A count of 0 wraps to
    // 0xFFFF and ends the loop, so a body entered from above with a count of 3 runs four times.
    const uint32_t count = (d - 1) & 0xFFFF;
    d = (d & 0xFFFF0000) | count;
    if (count == 0xFFFF) return;
    // branch_relative measures from the current PC, now two bytes past the displacement word, so a
    // stored displacement of -8 is passed on as -10.
    branch_relative(int32_t(displacement_address + displacement - m68k_getpc()));
}

void fpu_ftrapcc(uint32_t opcode, uint32_t condition_address) {
    const int holds = fpu_condition(get_word(condition_address) & 0x3F);
    if (holds < 0) {
        // The rewind covers the opcode and condition words plus the trap operand: a word after
        // 0xF27A, a long after 0xF27B, none otherwise.
        const int length = opcode == 0xF27A ? 6 : opcode == 0xF27B ? 8 : 4;
        illegal_after(opcode, length);
        return;
    }
    // The second argument is the address of the opcode word, two bytes before the condition. From
    // CPU level 1 on, m68k_exception stores it in the frame for vector 7 together with the current
    // PC.
    if (holds) m68k_exception(7, condition_address - 2);
}

void fpu_fbcc(uint32_t opcode, uint32_t displacement_address, int32_t displacement) {
    const bool long_form = opcode & 0x40;
    const int holds = fpu_condition(opcode & 0x3F);
    if (holds < 0) {
        illegal_after(opcode, long_form ? 6 : 4);
        return;
    }
    if (!holds) return;
    // The word form uses just the low 16 bits, whatever the upper half holds: 0x0000FFFE becomes
    // -2.
    if (!long_form) displacement = int16_t(displacement);
    const uint32_t target = displacement_address + uint32_t(displacement);
    branch_relative(int32_t(target - m68k_getpc()));
}

// ---- FSAVE and FRESTORE ----

namespace {
// The idle frame FSAVE writes, in ascending memory order.
constexpr uint32_t fpu_save_frame[7] = {0x1F180000, 0, 0, 0, 0, 0, 0x70000000};
}  // namespace

// Writes a fixed 28-byte frame, whatever the FP registers hold. Its header carries the size 0x18,
// so fpu_frestore steps over 4 + 24 bytes, the same 28.
void fpu_fsave(uint32_t opcode) {
    uint32_t address;
    if (!fpu_operand_address(opcode, &address)) {
        illegal_after(opcode, 2);
        return;
    }
    if (ea_mode(opcode) == 4) {
        // The frame is placed below An and written from its last long down to the header. An is
        // lowered once all seven longs are stored.
        for (int i = 6; i >= 0; i--) put_long(address - 28 + 4 * uint32_t(i), fpu_save_frame[i]);
        m68k_areg(ea_reg(opcode)) = address - 28;
        return;
    }
    write_longs(address, fpu_save_frame, 7);
}

void fpu_frestore(uint32_t opcode) {
    uint32_t address;
    if (!fpu_operand_address(opcode, &address)) {
        illegal_after(opcode, 2);
        return;
    }
    const uint32_t header = get_long(address);
    const uint32_t size = (header >> 16) & 0xFF;
    uint32_t end = address + 4;
    // A zero top byte marks a frame that is just its header, so the end stays four bytes on.
    // Otherwise the size byte is added when it is one of the three accepted; a header of
    // 0x1F180000 at 0x2000 puts the end at 0x201C.
    if ((header >> 24) != 0 && (size == 0x18 || size == 0x38 || size == 0xB4)) end += size;
    // The frame is read for its length alone, and the length matters just for (An)+, the one mode
    // that moves a register here.
    if (ea_mode(opcode) == 3) m68k_areg(ea_reg(opcode)) = end;
}
