// Shared emission helpers of the handler generator: the writer of one handler's
// body, the instruction-stream position, effective addresses of every mode and
// size, the condition-code rules and the sixteen conditions.
//
// A family emitter gets a handler_writer for one canonical opcode and writes the
// handler's statements with line()/open()/close(), using the helpers below for
// everything that more than one family needs. The writer tracks where the next
// extension word lies:
//   - `stream` is its offset from pc_host (2 at the start: the word after the opcode);
//   - an indexed operand first moves pc_host onto its extension word
//     (place_pc_host) and the decoding then advances pc_host itself, so later words
//     are read at small offsets from the moved pc_host;
//   - finish() (called by the generator after the emitter) adds the remaining offset
//     to pc_host unless the emitter has put pc_host somewhere itself (set_pc, a
//     branch, an exception on every path) and said so with flow_done().
#pragma once
#include <string>
#include <vector>

#include "gen/op_info.h"

// The handler sets. Group A fills the 68020 tables and the slots of the 68010 and
// 68000 tables that no variant set takes; the variant sets decode the indexed modes
// in the brief extension format only.
enum class handler_set : uint8_t {
    group_a,      // op_XXXX_a
    brief,        // op_XXXX_b: brief-format indexed forms and the 0xFF branches (68010, 68000)
    brief_68010,  // op_XXXX_b1: 68010 indexed MOVE from SR/CCR
    only_68000,   // op_XXXX_b0: 68000 MOVE from SR without privilege, 68000 RTE
    compat,       // op_XXXX_c: the compatible 68000 (prefetch, address errors)
};
constexpr int handler_set_count = int(handler_set::compat) + 1;

// Suffix of the handler names of a set ("a", "b", "b1", "b0").
inline const char* handler_suffix(handler_set set) {
    constexpr const char* suffixes[handler_set_count] = {"a", "b", "b1", "b0", "c"};
    return suffixes[int(set)];
}

struct handler_writer {
    const op_info& op;
    handler_set set;
    bool brief_only = false;  // indexed modes decode only the brief extension format
    // The compatible 68000: word 1 comes from the prefetch, word and long accesses
    // test their address for bit 0, and the prefetch is refilled before the final
    // memory write (before_final_write) or at the end (finish).
    bool compat = false;
    int stream = 2;     // offset of the next extension word from pc_host
    bool done = false;  // pc_host is final on every path: finish() adds nothing
    std::vector<std::string> lines;
    int depth = 1;

    handler_writer(const op_info& o, handler_set handlers);

    // Statements.
    void line(const std::string& text);
    void comment(const std::string& text);
    void open(const std::string& head);  // head + " {", one level deeper
    void orelse();                       // "} else {"
    void close();                        // "}"

    // Instruction stream.
    std::string next_word();  // expression of the next stream word (uint32_t, 16 bits)
    std::string next_long();  // expression of the next stream long
    void skip(int bytes) { stream += bytes; }
    // Puts pc_host on the next stream word (before an indexed decoding).
    void place_pc_host();
    // Address of the next stream word as an expression.
    std::string stream_pc() const;
    // Statement that moves pc_host past everything read so far (empty when nothing).
    std::string advance_statement() const;
    // Emits advance_statement(), for paths that leave the handler early.
    void advance_now();
    void flow_done() { done = true; }
    void finish();
    // Compatible set: the statement that ends the instruction's stream, moving
    // pc_host past it and reloading the prefetch ("refill_prefetch(n);").
    std::string refill_statement() const;

    std::string text() const;
};

// C++ type names of an operand size in bytes (1, 2, 4).
const char* utype(int bytes);
const char* stype(int bytes);
// Mask literal of a size ("0xffu", "0xffffu", "0xffffffffu").
const char* size_mask(int bytes);

// An operand of the instruction, with the variable names its code uses.
struct operand {
    std::string prefix;  // "src" or "dst"
    int mode = no_operand;
    int bytes = 4;  // operand size
    int pos = -1;   // register or data field position in the opcode
    int kind = dk_none;
    int fixed_reg = 255;  // register value when pos is -1
    std::string reg;      // register number expression (after declare)
    std::string addr;     // variable with the effective address (after address)
    bool declared = false;
    bool tested = false;  // compatible set: the odd-address test has been emitted
};

// The first (source) and second (destination) operand of the op, at a size.
operand source_operand(const op_info& op, int bytes);
operand dest_operand(const op_info& op, int bytes);

// Declares `uint32_t <prefix>reg` from the opcode when the mode has a register.
void declare_register(handler_writer& w, operand& o);
// Expression of the register itself (m68k_dreg(x) / m68k_areg(x)).
std::string data_register(operand& o);
std::string address_register(operand& o);

bool is_memory_mode(int mode);
// Computes the effective address of a memory or control operand into
// `uint32_t <prefix>a` (reading displacement and index words, the memory-indirect
// pointer of the full format). The (An)+ and -(An) register is left to
// update_register.
void compute_address(handler_writer& w, operand& o);
// Declares `<type> <name>` holding the operand's value: register bits, stream
// immediate, opcode data, or one bank read at the effective address (computed
// first when it is not yet).
void read_value(handler_writer& w, operand& o, const std::string& name);
// Writes the (An)+ / -(An) register back; nothing for other modes.
void update_register(handler_writer& w, operand& o);
// Stores a value of the operand's size: into the low bits of Dn, the whole An
// (callers sign-extend first), or one bank write at the effective address.
void write_value(handler_writer& w, operand& o, const std::string& value);

// The usual sequences:
// an operand that is read, alone or before write_value stores the result into it
// (read-modify-write): address, read, register update;
void read_operand(handler_writer& w, operand& o, const std::string& name);
// write-only operand: address and register update, before the value is computed.
void begin_write(handler_writer& w, operand& o);

// Compatible set: for a word or long memory operand, the test of bit 0 of its
// address that raises the address error, with the fault PC after the stream words
// read so far (the operand's own included). Emitted once per operand; nothing in
// the other sets.
void address_test(handler_writer& w, operand& o);
// Compatible set: the refill before the final memory write (then finish() adds
// nothing); nothing in the other sets.
void before_final_write(handler_writer& w);

// Condition-code rules on values of `bytes` size (variable names of the operands
// S, D and the result R as they appear in the generated code).
void flags_logical(handler_writer& w, int bytes, const std::string& r);
void flags_add(handler_writer& w, int bytes, const std::string& s, const std::string& d,
               const std::string& r);
void flags_sub(handler_writer& w, int bytes, const std::string& s, const std::string& d,
               const std::string& r);
void flags_cmp(handler_writer& w, int bytes, const std::string& s, const std::string& d,
               const std::string& r);
void flags_neg(handler_writer& w, int bytes, const std::string& d, const std::string& r);
void flags_addx(handler_writer& w, int bytes, const std::string& s, const std::string& d,
                const std::string& r);
void flags_subx(handler_writer& w, int bytes, const std::string& s, const std::string& d,
                const std::string& r);
void flags_negx(handler_writer& w, int bytes, const std::string& s, const std::string& r);

// Expression that is true when condition cc (0-15) holds.
std::string condition_expr(int cc);
// Condition name ("T", "F", "HI", ...): condition_names of the opcode table, unpadded.
const char* condition_name(int cc);

// Privilege test for privileged handlers: S = 0 raises vector 8 with pc_host on
// the instruction. Emitted first, before any extension word is read.
void privilege_check(handler_writer& w);

// Helpers for text.
std::string hex(uint32_t value, int digits = 0);   // "0x..." lower case
std::string sext16(const std::string& word_expr);  // uint32_t(int32_t(int16_t(x)))
