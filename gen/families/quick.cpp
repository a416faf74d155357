// ADDQ and SUBQ: the ADD, SUB, ADDA and SUBA patterns with quick data (#j).
#include "gen/families.h"

namespace {

// Both tests are needed: the mode must be immediate and the data kind dk_j, so an immediate source
// of another kind is refused.
bool is_quick(const op_info& op) { return op.smode == immi && op.skind == dk_j; }

void emit_quick(handler_writer& w, bool subtract) {
    int bytes = w.op.size_bytes();
    operand src = source_operand(w.op, bytes);
    operand dst = dest_operand(w.op, bytes);
    read_value(w, src, "src");
    read_operand(w, dst, "dst");
    const char* t = utype(bytes);
    // The sum is formed in at least 32 bits, so the cast cuts it back to the operand size: byte
    // 0xff plus 1 gives 0x100, stored as 0x00.
    w.line(std::string(t) + " res = " + t + "(dst " + (subtract ? "-" : "+") + " src);");
    if (subtract) flags_sub(w, bytes, "src", "dst", "res");
    else flags_add(w, bytes, "src", "dst", "res");
    write_value(w, dst, "res");
}

void emit_addq(handler_writer& w) { emit_quick(w, false); }
void emit_subq(handler_writer& w) { emit_quick(w, true); }

// To an address register: all 32 bits, no flags, whatever the size.
void emit_quick_address(handler_writer& w, bool subtract) {
    operand src = source_operand(w.op, 4);
    operand dst = dest_operand(w.op, 4);
    read_value(w, src, "src");
    declare_register(w, dst);
    // Carries cross the word boundary even for a word-sized opcode: 0x0000ffff plus 1 becomes
    // 0x00010000.
    w.line(address_register(dst) + (subtract ? " -= src;" : " += src;"));
}

void emit_addaq(handler_writer& w) { emit_quick_address(w, false); }
void emit_subaq(handler_writer& w) { emit_quick_address(w, true); }

// Each row needs is_quick, since its mnemonic alone would also match patterns whose source is not
// quick data.
const family_entry entries[] = {
    {mn_ADD, is_quick, emit_addq},
    {mn_SUB, is_quick, emit_subq},
    {mn_ADDA, is_quick, emit_addaq},
    {mn_SUBA, is_quick, emit_subaq},
};

}  // namespace

extern const family family_quick{"quick", entries};
