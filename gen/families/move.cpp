// MOVE, MOVEA and MOVEQ (the MOVE.L #i,Dr pattern).
#include "gen/families.h"

namespace {

void emit_move(handler_writer& w) {
    int bytes = w.op.size_bytes();
    operand src = source_operand(w.op, bytes);
    operand dst = dest_operand(w.op, bytes);
    read_operand(w, src, "src");
    begin_write(w, dst);
    flags_logical(w, bytes, "src");
    write_value(w, dst, "src");
}

// MOVEA: the source word is sign-extended, the whole address register written, no flags.
void emit_movea(handler_writer& w) {
    int bytes = w.op.size_bytes();
    operand src = source_operand(w.op, bytes);
    operand dst = dest_operand(w.op, 4);
    read_operand(w, src, "src");
    write_value(w, dst, bytes == 2 ? sext16("src") : "src");
}

const family_entry entries[] = {
    {mn_MOVE, nullptr, emit_move},
    {mn_MOVEA, nullptr, emit_movea},
};

}  // namespace

extern const family family_move{"move", entries};
