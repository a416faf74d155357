// The 68881 floating-point unit of the 68020 with FPU: its operand formats and
// addresses, the general operations, the conditions and conditional instructions,
// FSAVE/FRESTORE, the control-register moves and FMOVEM.
//
// The FPU computes with host doubles and the C maths library. It keeps no state of
// its own beyond cpu_regs.FP[], FPCR, FPSR and FPIAR, raises no floating-point
// exception, and never changes the host's rounding mode, traps or flush-to-zero.
// The generated line-F handlers (op_table_68020_fpu only) decode what the opcode
// fixes, move the PC and call the entry points below; every form these routines do
// not implement raises the line-F exception with the PC on the instruction.
//
// Special values are carried as the 68881 formats define them: infinities, NaNs
// (stored with an all-ones fraction), single and double denormals, and values out
// of a format's range (stored as infinity, or as a denormal or zero when too small).
// A zero always reads as +0.0: the sign of a stored negative zero is not kept.
#pragma once
#include <cstdint>

// Data format codes of the extension word (bits 12-10).
enum fpu_format : int {
    fpu_format_L = 0,  // long-word integer
    fpu_format_S = 1,  // single precision
    fpu_format_X = 2,  // extended precision
    fpu_format_P = 3,  // packed decimal
    fpu_format_W = 4,  // word integer
    fpu_format_D = 5,  // double precision
    fpu_format_B = 6,  // byte integer
    fpu_format_none = 7,
};

// Operand size in bytes by format code: 0-7 in memory, 8-15 as an immediate or
// through A7 (a byte takes a whole word there).
extern const int fpu_format_size[16];

// FPSR condition bits.
constexpr uint32_t fpsr_n = 0x08000000;
constexpr uint32_t fpsr_z = 0x04000000;
constexpr uint32_t fpsr_inf = 0x02000000;
constexpr uint32_t fpsr_nan = 0x01000000;

// Conversion of a double to a signed 32-bit integer by truncation toward zero,
// saturating: values at or above 2^31 (and +infinity) give 0x7FFFFFFF, values at or
// below -2^31 - 1 (and -infinity) give 0x80000000, and a NaN gives 0x7FFFFFFF.
// The W and B destinations take the low bits of this result.
int32_t fpu_trunc(double v);

// The memory images of the floating-point formats, both ways (big-endian longs in
// ascending address order).
double fpu_from_single(uint32_t bits);
uint32_t fpu_to_single(double v);
double fpu_from_double(uint32_t high, uint32_t low);
void fpu_to_double(double v, uint32_t out[2]);
double fpu_from_extended(const uint32_t in[3]);
void fpu_to_extended(double v, uint32_t out[3]);
double fpu_from_packed(const uint32_t in[3]);
void fpu_to_packed(double v, uint32_t out[3]);

// FPSR from a result: N when it is below 0, Z when it equals 0 (a negative zero gives
// Z alone), NaN alone for a NaN; every other bit 0.
void fpu_set_fpsr(double result);

// The FPU's effective address (opcode bits 5-0), reading extension words at the PC:
// false for Dn, An and mode 7 registers 4-7. (An)+ and -(An) give An unchanged; the
// callers step An themselves.
bool fpu_operand_address(uint32_t opcode, uint32_t* address);
// Source operand of a general operation in a data format; false for a form the
// format cannot have (the PC and An steps consumed stay consumed).
bool fpu_read_operand(uint32_t opcode, int format, double* value);
// FMOVE from an FP register to a data register or memory; false for a refused form
// (An, an immediate, a format a data register cannot hold, format 7).
bool fpu_write_operand(uint32_t opcode, int format, double value);

// The general instruction (opcodes 0xF200-0xF23C); the handler has moved the PC past
// the opcode and the extension word.
void fpu_fpp(uint32_t opcode, uint16_t extension);
// Rewinds the PC to the FPU instruction in progress and raises the line-F exception.
void fpu_illegal_form(uint32_t opcode);

// One of the 32 conditions on FPSR: 1 true, 0 false, -1 for the illegal codes 0x20-0x3F.
int fpu_condition(uint32_t code);
// The conditional instructions; the handlers have moved the PC as each line says.
void fpu_fscc(uint32_t opcode, uint16_t condition);             // past opcode and condition word
void fpu_fdbcc(uint32_t opcode, uint16_t condition);            // past opcode and condition word
void fpu_ftrapcc(uint32_t opcode, uint32_t condition_address);  // past the instruction
void fpu_fbcc(uint32_t opcode, uint32_t displacement_address,
              int32_t displacement);  // past the instruction

// FSAVE writes the idle frame; FRESTORE walks over a frame's header (privileged: the
// handlers test S and move the PC past the opcode first).
void fpu_fsave(uint32_t opcode);
void fpu_frestore(uint32_t opcode);
