/*
 * Generates the C++ text of one opcode handler: calls append source lines to a handler_writer, and
 * text() joins them for a later compilation. Integers such as the stream offset change while
 * generating, whereas the strings passed around are expressions that the handler evaluates when it
 * runs. An operand starts as a copy of the opcode's fields, gains a register expression and an
 * address variable, and is then read, stepped and written through those names. Its flags persist
 * between calls so that nothing is declared, fetched or tested twice. The order of calls is the
 * order of the emitted statements, so it also fixes the order of stream words, memory accesses and
 * register updates.
 */
#include "gen/emit.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

// Ends the whole generator with status 1. Being noreturn, it can close a switch arm that has no
// value to assign.
[[noreturn]] void fail(const handler_writer& w, const std::string& why) {
    std::fprintf(stderr, "jov_gen: opcode %04x (%s): %s\n", w.op.opcode, w.op.text.c_str(),
                 why.c_str());
    std::exit(1);
}

std::string offset_expr(const std::string& base, int offset) {
    if (offset == 0) return base;
    return base + " + " + std::to_string(offset);
}

}  // namespace

// The writer keeps a reference to the op_info, which must outlive it. brief_only holds for the
// compatible set too, so compute_address does not move pc_host there and offset 2 keeps meaning
// word 1.
handler_writer::handler_writer(const op_info& o, handler_set handlers)
    : op(o), set(handlers), brief_only(handlers != handler_set::group_a),
      compat(handlers == handler_set::compat) {}

void handler_writer::line(const std::string& text) {
    lines.push_back(std::string(4 * depth, ' ') + text);
}
void handler_writer::comment(const std::string& text) { line("// " + text); }
void handler_writer::open(const std::string& head) {
    line(head + " {");
    depth++;
}
void handler_writer::orelse() {
    depth--;
    line("} else {");
    depth++;
}
void handler_writer::close() {
    depth--;
    line("}");
}

// Returning the expression also consumes the word, so call this once per word and in stream order.
// The offset is relative to pc_host as it stands now; emit the expression before any statement
// that moves pc_host.
std::string handler_writer::next_word() {
    std::string e = compat && stream == 2 ? std::string("prefetch_word1()")
                                          : "get_iword(" + std::to_string(stream) + ")";
    stream += 2;
    return e;
}
std::string handler_writer::next_long() {
    // In the compatible set a long at offset 2 is split: its high half is the prefetched word 1
    // and its low half is read at offset 4. At other offsets both halves come from one get_ilong.
    std::string e = compat && stream == 2 ? std::string("(prefetch_word1() << 16 | get_iword(4))")
                                          : "get_ilong(" + std::to_string(stream) + ")";
    stream += 4;
    return e;
}
void handler_writer::place_pc_host() {
    if (stream != 0) line("cpu_regs.pc_host += " + std::to_string(stream) + ";");
    // Offsets restart at the moved pc_host. With a word immediate before an indexed operand,
    // stream is 4, "pc_host += 4" is emitted, and the index word is then at offset 0.
    stream = 0;
}
std::string handler_writer::stream_pc() const { return offset_expr("m68k_getpc()", stream); }
std::string handler_writer::advance_statement() const {
    if (stream == 0) return "";
    return "cpu_regs.pc_host += " + std::to_string(stream) + ";";
}
// Changes neither stream nor done, so a branch that returns early can emit its own advance and
// finish() still emits the one for the remaining path. The compatible set refills even when the
// offset is 0.
void handler_writer::advance_now() {
    if (compat) line(refill_statement());
    else if (stream != 0) line(advance_statement());
}
std::string handler_writer::refill_statement() const {
    return "refill_prefetch(" + std::to_string(stream) + ");";
}
void handler_writer::finish() {
    if (!done) advance_now();
    // Setting done makes a second call emit nothing.
    done = true;
}
std::string handler_writer::text() const {
    std::string t;
    for (const std::string& l : lines) t += l + "\n";
    return t;
}

const char* utype(int bytes) {
    return bytes == 1 ? "uint8_t" : bytes == 2 ? "uint16_t" : "uint32_t";
}
const char* stype(int bytes) { return bytes == 1 ? "int8_t" : bytes == 2 ? "int16_t" : "int32_t"; }
const char* size_mask(int bytes) {
    return bytes == 1 ? "0xffu" : bytes == 2 ? "0xffffu" : "0xffffffffu";
}

std::string hex(uint32_t value, int digits) {
    char buf[16];
    // The width pads with zeros and does not cut: value 0x1f gives "0x001f" with 4 digits and
    // "0x1f" with 0.
    std::snprintf(buf, sizeof buf, "0x%0*x", digits, value);
    return buf;
}
// The int16_t cast takes the sign from bit 15 and the last cast returns to wrapping arithmetic:
// 0xfffe becomes 0xfffffffe, so adding it to an address subtracts 2.
std::string sext16(const std::string& word_expr) {
    return "uint32_t(int32_t(int16_t(" + word_expr + ")))";
}

operand source_operand(const op_info& op, int bytes) {
    operand o;
    o.prefix = "src";
    o.mode = op.smode;
    o.bytes = bytes;
    o.pos = op.spos;
    o.kind = op.skind;
    o.fixed_reg = op.sreg;
    return o;
}
operand dest_operand(const op_info& op, int bytes) {
    operand o;
    o.prefix = "dst";
    o.mode = op.dmode;
    o.bytes = bytes;
    o.pos = op.dpos;
    // No data kind is carried over for a destination, so reading one in mode immi ends in fail().
    o.kind = dk_none;
    o.fixed_reg = op.dreg;
    return o;
}

// A range test that depends on the order of the mode enumeration: whatever lies between Aind and
// PC8r counts as memory.
bool is_memory_mode(int mode) { return mode >= Aind && mode <= PC8r; }

void declare_register(handler_writer& w, operand& o) {
    if (o.declared) return;
    o.declared = true;
    // Also an order test on the enumeration: modes after Ad8r leave reg empty, and no code may use
    // their register expression.
    if (o.mode > Ad8r) return;  // no register field
    if (o.pos >= 0) {
        o.reg = o.prefix + "reg";
        // Position 9 gives "(opcode >> 9) & 7", position 0 plain "opcode & 7".
        std::string field = o.pos == 0 ? "opcode" : "(opcode >> " + std::to_string(o.pos) + ")";
        w.line("uint32_t " + o.reg + " = " + field + " & 7;");
    } else {
        // A register fixed by the opcode becomes a literal number, with no variable emitted.
        o.reg = std::to_string(o.fixed_reg);
    }
}

// Valid only after declare_register, which fills in reg; the same holds for address_register.
std::string data_register(operand& o) { return "m68k_dreg(" + o.reg + ")"; }
std::string address_register(operand& o) { return "m68k_areg(" + o.reg + ")"; }

static std::string step_expr(operand& o) {
    // A byte step depends on the register, since the 68000 moves A7 by 2 to keep the stack even,
    // so it is looked up by number. Word and long steps are the literals 2 and 4.
    if (o.bytes == 1) return "addr_reg_byte_step[" + o.reg + "]";
    return std::to_string(o.bytes);
}

static std::string indexed_call(const std::string& base) { return "get_disp_ea_020(" + base + ")"; }

// The brief format alone (68000/68010 tables): the extension word is read at its
// fixed place in the stream like any other word, and pc_host moves at the end.
static std::string brief_indexed_call(handler_writer& w, const std::string& base) {
    return "get_disp_ea_000(" + base + ", " + w.next_word() + ")";
}

void compute_address(handler_writer& w, operand& o) {
    // A second call must not consume the extension words again or redeclare the variable. This
    // lets write_value reuse the address that read_value or begin_write computed, even after the
    // register has been stepped.
    if (!o.addr.empty()) return;
    declare_register(w, o);
    o.addr = o.prefix + "a";
    std::string value;
    switch (o.mode) {
    case Aind:
    case Aipi: value = address_register(o); break;
    // Only the address variable holds the decremented value here; An itself stays unchanged until
    // update_register.
    case Apdi: value = address_register(o) + " - " + step_expr(o); break;
    case Ad16: value = address_register(o) + " + " + sext16(w.next_word()); break;
    case Ad8r:
        if (w.brief_only) {
            value = brief_indexed_call(w, address_register(o));
            break;
        }
        w.place_pc_host();
        value = indexed_call(address_register(o));
        break;
    case absw: value = sext16(w.next_word()); break;
    case absl: value = w.next_long(); break;
    case PC16: {
        // The base must be taken before next_word() moves the offset, because PC-relative
        // addresses count from the displacement word itself. At offset 2 this gives "m68k_getpc()
        // + 2" plus the word read at 2.
        std::string base = w.stream_pc();
        value = base + " + " + sext16(w.next_word());
        break;
    }
    case PC8r:
        if (w.brief_only) {
            // The base argument is built before brief_indexed_call consumes the word, so it is the
            // address of the extension word.
            value = brief_indexed_call(w, w.stream_pc());
            break;
        }
        w.place_pc_host();
        // place_pc_host has just set the offset to 0, so the program counter alone is the address
        // of the extension word.
        value = indexed_call("m68k_getpc()");
        break;
    default: fail(w, std::string("no address for mode ") + mode_name(o.mode));
    }
    w.line("uint32_t " + o.addr + " = " + value + ";");
}

void read_value(handler_writer& w, operand& o, const std::string& name) {
    const char* t = utype(o.bytes);
    std::string value;
    switch (o.mode) {
    case Dreg:
        declare_register(w, o);
        value = o.bytes == 4 ? data_register(o) : std::string(t) + "(" + data_register(o) + ")";
        break;
    case Areg:
        declare_register(w, o);
        // The 68000 has no byte access to address registers, so such an operand means a wrong
        // table entry or a wrong size from the emitter.
        if (o.bytes == 1) fail(w, "byte operand in an address register");
        value = o.bytes == 4 ? address_register(o)
                             : std::string(t) + "(" + address_register(o) + ")";
        break;
    case Immd:
        // A byte immediate still takes a whole stream word; the uint8_t cast keeps its low half.
        if (o.bytes == 4) value = w.next_long();
        else value = std::string(t) + "(" + w.next_word() + ")";
        break;
    // imm1 takes one word and imm2 one long whatever the operand size; the cast then fits the
    // value to that size.
    case imm1: value = std::string(t) + "(" + w.next_word() + ")"; break;
    case imm2: value = std::string(t) + "(" + w.next_long() + ")"; break;
    case immi: {
        std::string field = o.pos <= 0 ? "opcode" : "(opcode >> " + std::to_string(o.pos) + ")";
        switch (o.kind) {
        // The low opcode byte is signed: 0xff becomes -1, and so 0xffffffff for a long operand.
        // The other kinds are unsigned fields cut out by their masks.
        case dk_i: value = std::string(t) + "(int8_t(" + field + "))"; break;
        case dk_j: value = std::string(t) + "(quick_data_values[" + field + " & 7])"; break;
        case dk_J: value = std::string(t) + "(" + field + " & 15)"; break;
        case dk_k: value = std::string(t) + "(" + field + " & 7)"; break;
        case dk_K: value = std::string(t) + "(" + field + " & 63)"; break;
        default: fail(w, "opcode data of unknown kind");
        }
        break;
    }
    default:
        if (!is_memory_mode(o.mode)) fail(w, std::string("no value for mode ") + mode_name(o.mode));
        compute_address(w, o);
        // The test stands between address and access, so an odd address leaves the handler before
        // memory is touched.
        address_test(w, o);
        value = o.bytes == 1   ? "uint8_t(get_byte(" + o.addr + "))"
                : o.bytes == 2 ? "uint16_t(get_word(" + o.addr + "))"
                               : "get_long(" + o.addr + ")";
        break;
    }
    w.line(std::string(t) + " " + name + " = " + value + ";");
}

// Needs the address variable, so compute_address comes first. Emitting the step before the next
// operand's address is computed lets an instruction that uses the same An twice see the stepped
// register.
void update_register(handler_writer& w, operand& o) {
    if (o.mode == Aipi) w.line(address_register(o) + " = " + o.addr + " + " + step_expr(o) + ";");
    else if (o.mode == Apdi) w.line(address_register(o) + " = " + o.addr + ";");
}

void write_value(handler_writer& w, operand& o, const std::string& value) {
    switch (o.mode) {
    case Dreg:
        declare_register(w, o);
        if (o.bytes == 4) w.line(data_register(o) + " = " + value + ";");
        else
            w.line(data_register(o) + " = (" + data_register(o) + " & " +
                   (o.bytes == 1 ? "~0xffu" : "~0xffffu") + ") | " + value + ";");
        break;
    case Areg:
        declare_register(w, o);
        w.line(address_register(o) + " = " + value + ";");
        break;
    default:
        // PC-relative operands have an address but can only be read.
        if (!is_memory_mode(o.mode) || o.mode == PC16 || o.mode == PC8r)
            fail(w, std::string("cannot write mode ") + mode_name(o.mode));
        compute_address(w, o);
        address_test(w, o);
        // The refill goes out ahead of the first memory write made through this function, so in
        // the compatible set all stream words must have been read by then.
        before_final_write(w);
        w.line(std::string(o.bytes == 1   ? "put_byte("
                           : o.bytes == 2 ? "put_word("
                                          : "put_long(") +
               o.addr + ", " + value + ");");
        break;
    }
}

void read_operand(handler_writer& w, operand& o, const std::string& name) {
    read_value(w, o, name);
    // The step follows the read, so an address error raised in read_value returns with An
    // unchanged.
    update_register(w, o);
}

void begin_write(handler_writer& w, operand& o) {
    if (is_memory_mode(o.mode)) {
        compute_address(w, o);
        address_test(w, o);
        update_register(w, o);
    } else {
        declare_register(w, o);
    }
}

void address_test(handler_writer& w, operand& o) {
    // Bytes may lie at odd addresses. The tested flag keeps a read-modify-write operand from being
    // tested again by write_value.
    if (!w.compat || o.tested || o.bytes == 1 || !is_memory_mode(o.mode)) return;
    o.tested = true;
    w.open("if (" + o.addr + " & 1)");
    // The last argument counts the extension words read so far: an absolute long address leaves
    // stream at 6, giving (6 - 2) / 2 = 2.
    w.line("raise_address_error(" + o.addr + ", opcode, " + std::to_string((w.stream - 2) / 2) +
           ");");
    w.line("return;");
    w.close();
}

void before_final_write(handler_writer& w) {
    // done follows the order of emission, not the branches of the generated code: after a call
    // inside one branch, finish() adds nothing for the other paths either.
    if (!w.compat || w.done) return;
    w.line(w.refill_statement());
    w.flow_done();
}

// ---- condition codes ----

static std::string negative(int bytes, const std::string& x) {
    // The cast to the signed type of the size drops higher bits, including those from integer
    // promotion, and leaves the operand's top bit as the sign: 0x80 is negative as a byte, not as
    // a word.
    return std::string(stype(bytes)) + "(" + x + ") < 0";
}

void flags_logical(handler_writer& w, int bytes, const std::string& r) {
    w.line("cpu_flags.n = " + negative(bytes, r) + ";");
    // r is compared without a cast, so it must name a variable already narrowed to the operand
    // size. X is left alone, as logical operations require.
    w.line("cpu_flags.z = " + r + " == 0;");
    w.line("cpu_flags.v = 0;");
    w.line("cpu_flags.c = 0;");
}

// V and C of an addition or subtraction come from the compiler's overflow builtins, which
// compile to the host's own overflow and carry flags: signed overflow in the operand
// type is V, unsigned overflow (carry or borrow) is C. Long operations keep both results
// in named temporaries (the host then adds once); byte and word operations use gcc's
// predicate forms, which compile shorter there (clang has none: it takes the long form).
#ifdef __clang__
constexpr bool predicate_overflow_builtins = false;
#else
// Chosen by the compiler that builds the generator and then fixed in the generated text.
constexpr bool predicate_overflow_builtins = true;
#endif
// The operands go to the builtin as d, then s, which matters for subtraction. For bytes d = 0x80
// and s = 0x01, -128 - 1 overflows, so V is 1, while 128 - 1 needs no borrow, so C is 0. c_target
// is the left side of the carry assignment and decides whether X is set along with C.
static void overflow_flags(handler_writer& w, const char* op, int bytes, const std::string& s,
                           const std::string& d, const std::string& r,
                           const std::string& c_target) {
    const std::string u = utype(bytes), i = stype(bytes);
    const std::string us = u + "(" + s + ")", ud = u + "(" + d + ")";
    const std::string is = i + "(" + s + ")", id = i + "(" + d + ")";
    const std::string builtin = std::string("__builtin_") + op + "_overflow";
    if (bytes == 4 || !predicate_overflow_builtins) {
        // The temporaries take their names from r, so two calls in one scope need different result
        // names.
        w.line(u + " " + r + "_wrapped;");
        w.line(i + " " + r + "_signed;");
        w.line("const bool " + r + "_carry = " + builtin + "(" + ud + ", " + us + ", &" + r +
               "_wrapped);");
        w.line("const bool " + r + "_overflow = " + builtin + "(" + id + ", " + is + ", &" + r +
               "_signed);");
        w.line("cpu_flags.v = " + r + "_overflow;");
        w.line(c_target + r + "_carry;");
    } else {
        // The third argument of the predicate form only supplies the result type; its value is not
        // used.
        w.line("cpu_flags.v = " + builtin + "_p(" + id + ", " + is + ", " + i + "(0));");
        w.line(c_target + builtin + "_p(" + ud + ", " + us + ", " + u + "(0));");
    }
}

void flags_add(handler_writer& w, int bytes, const std::string& s, const std::string& d,
               const std::string& r) {
    w.line("cpu_flags.n = " + negative(bytes, r) + ";");
    w.line("cpu_flags.z = " + r + " == 0;");
    overflow_flags(w, "add", bytes, s, d, r, "cpu_flags.c = cpu_flags.x = ");
}

void flags_sub(handler_writer& w, int bytes, const std::string& s, const std::string& d,
               const std::string& r) {
    w.line("cpu_flags.n = " + negative(bytes, r) + ";");
    w.line("cpu_flags.z = " + r + " == 0;");
    overflow_flags(w, "sub", bytes, s, d, r, "cpu_flags.c = cpu_flags.x = ");
}

void flags_cmp(handler_writer& w, int bytes, const std::string& s, const std::string& d,
               const std::string& r) {
    w.line("cpu_flags.n = " + negative(bytes, r) + ";");
    w.line("cpu_flags.z = " + r + " == 0;");
    // The same subtraction as flags_sub, but X is not in the target, because a compare must
    // preserve it.
    overflow_flags(w, "sub", bytes, s, d, r, "cpu_flags.c = ");
}

void flags_neg(handler_writer& w, int bytes, const std::string& d, const std::string& r) {
    w.line("cpu_flags.n = " + negative(bytes, r) + ";");
    w.line("cpu_flags.z = " + r + " == 0;");
    // For r = 0 - d, both signs are set only when d is the most negative value: byte 0x80 negates
    // to 0x80. A borrow occurs for every d except 0.
    w.line("cpu_flags.v = " + negative(bytes, d + " & " + r) + ";");
    w.line("cpu_flags.c = cpu_flags.x = " + d + " != 0;");
}

void flags_addx(handler_writer& w, int bytes, const std::string& s, const std::string& d,
                const std::string& r) {
    w.line("cpu_flags.n = " + negative(bytes, r) + ";");
    // Z is only ever cleared, so after a multi-word addition it tells whether all parts were zero;
    // the program sets it beforehand.
    w.line("if (" + r + " != 0) cpu_flags.z = 0;");
    w.line("cpu_flags.v = " + negative(bytes, "(" + s + " ^ " + r + ") & (" + d + " ^ " + r + ")") +
           ";");
    // The carry is rebuilt from the top bits because X is a third addend. For bytes s = 0xff, d =
    // 0 and X = 1, r is 0 and (s | d) & ~r has its top bit set, so C is 1; V is 0 since d and r
    // agree in sign.
    w.line("cpu_flags.c = cpu_flags.x = " +
           negative(bytes, "(" + s + " & " + d + ") | ((" + s + " | " + d + ") & ~" + r + ")") +
           ";");
}

void flags_subx(handler_writer& w, int bytes, const std::string& s, const std::string& d,
                const std::string& r) {
    w.line("cpu_flags.n = " + negative(bytes, r) + ";");
    w.line("if (" + r + " != 0) cpu_flags.z = 0;");
    w.line("cpu_flags.v = " + negative(bytes, "(" + s + " ^ " + d + ") & (" + r + " ^ " + d + ")") +
           ";");
    // The borrow out of d - s - X, from top bits: s = 0xff, d = 0 and X = 1 give r = 0, and (s |
    // r) & ~d is negative as a byte, so C is 1.
    w.line("cpu_flags.c = cpu_flags.x = " +
           negative(bytes, "(" + s + " & " + r + ") | ((" + s + " | " + r + ") & ~" + d + ")") +
           ";");
}

void flags_negx(handler_writer& w, int bytes, const std::string& s, const std::string& r) {
    w.line("cpu_flags.n = " + negative(bytes, r) + ";");
    w.line("if (" + r + " != 0) cpu_flags.z = 0;");
    w.line("cpu_flags.v = " + negative(bytes, s + " & " + r) + ";");
    // With r = 0 - s - X, no borrow occurs only when s and X are both 0. In every other case s or
    // r has its top bit set: s = 1 and X = 0 give r = 0xff.
    w.line("cpu_flags.c = cpu_flags.x = " + negative(bytes, s + " | " + r) + ";");
}

std::string condition_expr(int cc) {
    // The mask allows a shifted opcode to be passed directly. Each odd condition is the negation
    // of the even one before it. Some results contain bare && or ||, so put parentheses around
    // them before negating or combining.
    switch (cc & 15) {
    case 0: return "true";
    case 1: return "false";
    case 2: return "!cpu_flags.c && !cpu_flags.z";
    case 3: return "cpu_flags.c || cpu_flags.z";
    case 4: return "!cpu_flags.c";
    case 5: return "cpu_flags.c";
    case 6: return "!cpu_flags.z";
    case 7: return "cpu_flags.z";
    case 8: return "!cpu_flags.v";
    case 9: return "cpu_flags.v";
    case 10: return "!cpu_flags.n";
    case 11: return "cpu_flags.n";
    case 12: return "cpu_flags.n == cpu_flags.v";
    case 13: return "cpu_flags.n != cpu_flags.v";
    case 14: return "!cpu_flags.z && cpu_flags.n == cpu_flags.v";
    default: return "cpu_flags.z || cpu_flags.n != cpu_flags.v";
    }
}

const char* condition_name(int cc) {
    // The opcode table's names, without the blank that pads "T " and "F ".
    static const std::array<std::string, 16> names = [] {
        std::array<std::string, 16> trimmed;
        for (int c = 0; c < 16; c++) {
            trimmed[c] = condition_names[c];
            while (!trimmed[c].empty() && trimmed[c].back() == ' ') trimmed[c].pop_back();
        }
        return trimmed;
    }();
    // The names live in a static array built on the first call, so the returned pointer stays
    // valid until the program ends.
    return names[cc & 15].c_str();
}

void privilege_check(handler_writer& w) {
    w.open("if (!cpu_regs.s)");
    w.line("m68k_exception(8, 0);");
    // This path returns without an advance, so pc_host stays where it was. done is not set,
    // because the path that passes the test still needs finish().
    w.line("return;");
    w.close();
}
