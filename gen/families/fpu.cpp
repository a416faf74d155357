// The 68881 instructions of coprocessor 1 (line F, 0xF200-0xF37F), in the 68020
// table with FPU only. Each handler decodes what its opcode fixes, moves the PC and
// calls the FPU routine of cpu/fpu.h, which decodes the rest; the privilege test of
// FSAVE and FRESTORE comes from the generator before the body.
#include "gen/families.h"

namespace {

// FPP, FScc, FDBcc: the extension (condition) word after the opcode, the PC moved
// past both, then the routine.
void emit_with_extension(handler_writer& w, const char* routine) {
    w.line("const uint16_t extension = uint16_t(get_iword(2));");
    w.line("cpu_regs.pc_host += 4;");
    w.line(std::string(routine) + "(opcode, extension);");
    w.flow_done();
}

void emit_fpp(handler_writer& w) { emit_with_extension(w, "fpu_fpp"); }
void emit_fscc(handler_writer& w) { emit_with_extension(w, "fpu_fscc"); }
void emit_fdbcc(handler_writer& w) { emit_with_extension(w, "fpu_fdbcc"); }

// FTRAPcc: the PC past the whole instruction (condition word and the word or long
// operand, which is never read), with the address of the condition word.
void emit_ftrapcc(handler_writer& w) {
    const int length = w.op.opcode == 0xF27A ? 6 : w.op.opcode == 0xF27B ? 8 : 4;
    w.line("const uint32_t condition_address = m68k_getpc() + 2;");
    w.line("cpu_regs.pc_host += " + std::to_string(length) + ";");
    w.line("fpu_ftrapcc(opcode, condition_address);");
    w.flow_done();
}

// FBcc: a 16-bit (bit 6 clear) or 32-bit displacement after the opcode; the
// condition (bits 5-0) is tested by the routine.
void emit_fbcc(handler_writer& w) {
    const bool long_form = w.op.opcode & 0x40;
    w.line("const uint32_t displacement_address = m68k_getpc() + 2;");
    w.line(std::string("const int32_t displacement = int32_t(") +
           (long_form ? "get_ilong(2)" : sext16("get_iword(2)")) + ");");
    w.line("cpu_regs.pc_host += " + std::to_string(long_form ? 6 : 4) + ";");
    w.line("fpu_fbcc(opcode, displacement_address, displacement);");
    w.flow_done();
}

void emit_state(handler_writer& w, const char* routine) {
    w.line("cpu_regs.pc_host += 2;");
    w.line(std::string(routine) + "(opcode);");
    w.flow_done();
}
void emit_fsave(handler_writer& w) { emit_state(w, "fpu_fsave"); }
void emit_frestore(handler_writer& w) { emit_state(w, "fpu_frestore"); }

const family_entry entries[] = {
    {mn_FPP, nullptr, emit_fpp},           {mn_FScc, nullptr, emit_fscc},
    {mn_FDBcc, nullptr, emit_fdbcc},       {mn_FTRAPcc, nullptr, emit_ftrapcc},
    {mn_FBcc, nullptr, emit_fbcc},         {mn_FSAVE, nullptr, emit_fsave},
    {mn_FRESTORE, nullptr, emit_frestore},
};

}  // namespace

extern const family family_fpu{"fpu", entries};
