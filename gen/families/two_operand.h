// The operation template shared by the two-operand families (arith, logic,
// immediate): one source operand read, one destination read and, except for the
// comparisons, written back, with the condition codes of the operation.
#pragma once
#include "gen/emit.h"

enum class two_op { add, sub, cmp, and_, or_, eor };

// Emits `dst <op>= src` on the op's operand size: the source (the pattern's first
// operand) completely first, then the destination (address, read, (An)+/-(An)
// update), the flags of the operation's rule, and the store (not for cmp).
void emit_two_operand(handler_writer& w, two_op kind);
