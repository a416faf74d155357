// jov_blitgen: writes the blitter's minterm functions and their two tables.
//
//   jov_blitgen OUTPUT_DIRECTORY
//
// For each minterm of the list below it writes blitfunc_asc_XX and blitfunc_desc_XX
// (XX: the minterm in two lower-case hex digits) from one template, and the tables
// blitfunc_asc_table and blitfunc_desc_table, into OUTPUT_DIRECTORY/blitfuncs.cpp
// (left untouched when its contents did not change). Each function computes its own
// expression and reads only the sources that expression depends on. It checks every
// expression against its minterm, bit for bit, and refuses to write on a mismatch.
//
// A function has two paths:
// - the word path: the generic loop's order (one-word delay of D, barrel shifts and A
//   masks), without BLTDDAT (left unchanged) and with the write-back of B hold and
//   BLTCDAT only for sources it reads;
// - the fast path, with the 32-bit blits option, a width of at least 2 and no shift or
//   mask on the sources read: pairs of words read, combined and written at once, the
//   data registers of the channels read left at the last words accessed.
// A function performs the given number of rows from where the progress record stands
// and leaves it at the next row: the offsets, the previous A and B words and the D word
// still to be written (the caller writes the last one when the blit ends).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct member {
    int minterm;
    const char* expr;  // in a, b, c
    bool reads_a, reads_b, reads_c;
};

const member members[] = {
    {0x00, "0", false, false, false},
    {0x0a, "~a & c", true, false, true},
    {0x2a, "c & ~(a & b)", true, true, true},
    {0x30, "a & ~b", true, true, false},
    {0x3a, "(~a & c) | (a & ~b)", true, true, true},
    {0x3c, "a ^ b", true, true, false},
    {0x4a, "(~a & c) | (a & b & ~c)", true, true, true},
    {0x6a, "c ^ (a & b)", true, true, true},
    {0x8a, "c & (~a | b)", true, true, true},
    {0x8c, "b & (~a | c)", true, true, true},
    {0x9a, "c ^ (a & ~b)", true, true, true},
    {0xa8, "c & (a | b)", true, true, true},
    {0xaa, "c", false, false, true},
    {0xb1, "(a & (~b | c)) | (~a & ~b & ~c)", true, true, true},
    {0xca, "(a & b) | (~a & c)", true, true, true},
    {0xcc, "b", false, true, false},
    {0xd8, "(a & ~c) | (b & c)", true, true, true},
    {0xe2, "(a & b) | (~b & c)", true, true, true},
    {0xea, "c | (a & b)", true, true, true},
    {0xf0, "a", true, false, false},
    {0xfa, "a | c", true, false, true},
    {0xfc, "a | b", true, true, false},
};

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "jov_blitgen: %s\n", message.c_str());
    std::exit(1);
}

std::string hex2(int v) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x", v & 0xff);
    return buf;
}

// The expression's value on one bit of each source, by C's rules for ~ & ^ | and
// parentheses (the generated code computes it on words).
struct bit_eval {
    const char* p;
    int a, b, c;
    void skip() {
        while (*p == ' ') p++;
    }
    int primary() {
        skip();
        const char ch = *p++;
        if (ch == '~') return primary() ^ 1;
        if (ch == 'a') return a;
        if (ch == 'b') return b;
        if (ch == 'c') return c;
        if (ch == '0') return 0;
        if (ch == '(') {
            const int v = any_or();
            skip();
            if (*p++ != ')') die("unbalanced parentheses");
            return v;
        }
        die(std::string("unexpected character '") + ch + "' in an expression");
    }
    int all_and() {
        int v = primary();
        for (skip(); *p == '&'; skip()) {
            p++;
            v &= primary();
        }
        return v;
    }
    int any_xor() {
        int v = all_and();
        for (skip(); *p == '^'; skip()) {
            p++;
            v ^= all_and();
        }
        return v;
    }
    int any_or() {
        int v = any_xor();
        for (skip(); *p == '|'; skip()) {
            p++;
            v |= any_xor();
        }
        return v;
    }
};

int evaluate(const char* expr, int a, int b, int c) {
    bit_eval e{expr, a, b, c};
    const int v = e.any_or();
    e.skip();
    if (*e.p) die(std::string("trailing text in the expression ") + expr);
    return v;
}

// Bit (4a + 2b + c) of the minterm for every input, against the member's expression,
// and the sources the minterm depends on against the member's list.
void check_member(const member& m) {
    bool dep[3] = {false, false, false};
    for (int i = 0; i < 8; i++) {
        const int a = (i >> 2) & 1, b = (i >> 1) & 1, c = i & 1;
        if (evaluate(m.expr, a, b, c) != ((m.minterm >> i) & 1))
            die("the expression of minterm " + hex2(m.minterm) + " is not its definition");
        for (int s = 0; s < 3; s++)
            if (((m.minterm >> i) & 1) != ((m.minterm >> (i ^ (4 >> s))) & 1)) dep[s] = true;
    }
    if (dep[0] != m.reads_a || dep[1] != m.reads_b || dep[2] != m.reads_c)
        die("the sources of minterm " + hex2(m.minterm) + " are listed wrongly");
}

struct writer {
    std::string text;
    int depth = 0;
    void line(const std::string& s) { text += std::string(size_t(depth) * 4, ' ') + s + "\n"; }
    void open(const std::string& s) {
        line(s + " {");
        depth++;
    }
    void close(const std::string& tail = "") {
        depth--;
        line("}" + tail);
    }
};

// At the end of a row the channels move on by their modulos (down when descending). The
// modulos are locals: the byte stores into chip RAM could otherwise alias the record.
void emit_row_end(writer& w, const member& m, bool desc) {
    const char* op = desc ? " -= " : " += ";
    const bool used[4] = {m.reads_a, m.reads_b, m.reads_c, true};
    for (int ch = 0; ch < 4; ch++) {
        if (!used[ch]) continue;
        const std::string p = std::string("p") + "abcd"[ch];
        w.line("if (" + p + " != blit_absent) " + p + op + "abcd"[ch] + "mod;");
    }
}

// A piece ends with the channels' next offsets back in the progress record.
void emit_store(writer& w, const member& m) {
    const bool used[4] = {m.reads_a, m.reads_b, m.reads_c, true};
    for (int ch = 0; ch < 4; ch++) {
        if (!used[ch]) continue;
        const std::string p = std::string("p") + "abcd"[ch];
        w.line("st." + p + " = " + p + ";");
    }
}

// The word path: the generic loop's order of reads and the one-word delay of D.
void emit_word_path(writer& w, const member& m, bool desc) {
    const char* step = desc ? "-= 2" : "+= 2";
    // The shifts the direction uses (the complements when descending).
    if (m.reads_a)
        w.line(desc ? "const int ash = bi.a_shift_complement;" : "const int ash = bi.a_shift;");
    if (m.reads_b)
        w.line(desc ? "const int bsh = bi.b_shift_complement;" : "const int bsh = bi.b_shift;");
    if (m.reads_a) w.line("uint32_t prev_a = st.prev_a;");
    if (m.reads_b) w.line("uint32_t prev_b = st.prev_b;");
    if (m.reads_b) w.line("uint32_t b = bi.b_hold;");
    if (m.reads_c) w.line("uint32_t c = bi.bltcdat;");
    if (m.reads_a) w.line("const uint32_t adat = bi.bltadat;");
    w.line("uint32_t pending = st.pending, pending_at = st.pending_at, acc = 0;");
    w.open("for (int y = 0; y < rows; y++)");
    w.open("for (int x = 0; x < width; x++)");
    if (m.reads_c) {
        w.open("if (pc != blit_absent)");
        w.line("c = blit_get16(mem, pc);");
        w.line(std::string("pc ") + step + ";");
        w.close();
    }
    if (m.reads_b) {
        w.open("if (pb != blit_absent)");
        w.line("const uint32_t word = blit_get16(mem, pb);");
        w.line(std::string("pb ") + step + ";");
        w.line(desc ? "b = (((word << 16) | prev_b) >> bsh) & 0xFFFF;"
                    : "b = (((prev_b << 16) | word) >> bsh) & 0xFFFF;");
        w.line("prev_b = word;");
        w.close();
    }
    if (m.reads_a) {
        w.line("uint32_t aw = adat;");
        w.open("if (pa != blit_absent)");
        w.line("aw = blit_get16(mem, pa);");
        w.line(std::string("pa ") + step + ";");
        w.close();
    }
    w.line("if (pending_at != blit_absent) blit_put16(mem, pending_at, pending);");
    if (m.reads_a) {
        w.line("aw &= uint32_t(blit_mask_table[x]);");
        w.line(desc ? "const uint32_t a = (((aw << 16) | prev_a) >> ash) & 0xFFFF;"
                    : "const uint32_t a = (((prev_a << 16) | aw) >> ash) & 0xFFFF;");
        w.line("prev_a = aw;");
    }
    w.line(std::string("const uint32_t d = (") + m.expr + ") & 0xFFFF;");
    w.line("acc |= d;");
    w.line("pending = d;");
    w.open("if (pd != blit_absent)");
    w.line("pending_at = pd;");
    w.line(std::string("pd ") + step + ";");
    w.close();
    w.close();
    emit_row_end(w, m, desc);
    w.close();
    if (m.reads_b) w.line("bi.b_hold = uint16_t(b);");
    if (m.reads_c) w.line("bi.bltcdat = uint16_t(c);");
    if (m.reads_a) w.line("st.prev_a = prev_a;");
    if (m.reads_b) w.line("st.prev_b = prev_b;");
    w.line("st.pending = pending;");
    w.line("st.pending_at = pending_at;");
    w.line("if (acc) bi.zero_flag = 0;");
    emit_store(w, m);
}

// The fast path: two words per access, no one-word delay, no shifts or masks.
void emit_fast_path(writer& w, const member& m, bool desc) {
    // Ascending a pair is the word at the pointer and the next; descending the word at
    // the pointer and the one before it, so the pair's memory starts 2 bytes lower.
    const char* pair_at = desc ? " - 2" : "";
    const char* step4 = desc ? "-= 4" : "+= 4";
    const char* step2 = desc ? "-= 2" : "+= 2";
    // The last word accessed: ascending the pair's second (low half), descending the
    // one at the lower address (high half).
    const char* last_of_pair = desc ? " >> 16" : " & 0xFFFF";
    struct src {
        bool used;
        char name;
        const char* reg;
    };
    const src sources[] = {
        {m.reads_a, 'a', "bltadat"}, {m.reads_b, 'b', "bltbdat"}, {m.reads_c, 'c', "bltcdat"}};
    for (const src& s : sources) {
        if (!s.used) continue;
        w.line(std::string("const uint32_t ") + s.name + "_both = uint32_t(bi." + s.reg +
               ") * 0x10001u;");
        w.line(std::string("uint32_t last_") + s.name + " = bi." + s.reg + ";");
    }
    w.line("uint32_t any = 0, last_d = 0;");
    w.open("for (int y = 0; y < rows; y++)");
    w.open("for (int x = 0; x + 1 < width; x += 2)");
    for (const src& s : sources) {
        if (!s.used) continue;
        const std::string n(1, s.name);
        w.line("uint32_t " + n + " = " + n + "_both;");
        w.open("if (p" + n + " != blit_absent)");
        w.line(n + " = blit_get32(mem, p" + n + pair_at + ");");
        w.line("p" + n + " " + step4 + ";");
        w.line("last_" + n + " = " + n + last_of_pair + ";");
        w.close();
    }
    w.line(std::string("const uint32_t d = ") + m.expr + ";");
    w.line("any |= d;");
    w.open("if (pd != blit_absent)");
    w.line(std::string("blit_put32(mem, pd") + pair_at + ", d);");
    w.line(std::string("pd ") + step4 + ";");
    w.line(std::string("last_d = d") + last_of_pair + ";");
    w.close();
    w.close();
    w.open("if (width & 1)");
    for (const src& s : sources) {
        if (!s.used) continue;
        const std::string n(1, s.name);
        w.line("uint32_t " + n + " = " + n + "_both & 0xFFFF;");
        w.open("if (p" + n + " != blit_absent)");
        w.line(n + " = blit_get16(mem, p" + n + ");");
        w.line("p" + n + " " + step2 + ";");
        w.line("last_" + n + " = " + n + ";");
        w.close();
    }
    w.line(std::string("const uint32_t d = (") + m.expr + ") & 0xFFFF;");
    w.line("any |= d;");
    w.open("if (pd != blit_absent)");
    w.line("blit_put16(mem, pd, d);");
    w.line(std::string("pd ") + step2 + ";");
    w.line("last_d = d;");
    w.close();
    w.close();
    emit_row_end(w, m, desc);
    w.close();
    if (m.reads_a) w.line("if (pa != blit_absent) bi.bltadat = uint16_t(last_a);");
    if (m.reads_b) w.line("if (pb != blit_absent) bi.bltbdat = uint16_t(last_b);");
    if (m.reads_c) w.line("if (pc != blit_absent) bi.bltcdat = uint16_t(last_c);");
    w.line("if (pd != blit_absent) bi.bltddat = uint16_t(last_d);");
    w.line("if (any) bi.zero_flag = 0;");
    emit_store(w, m);
}

std::string function_name(const member& m, bool desc) {
    return std::string("blitfunc_") + (desc ? "desc_" : "asc_") + hex2(m.minterm);
}

void emit_function(writer& w, const member& m, bool desc) {
    w.line("// D = " + std::string(m.expr));
    // Sources the expression does not depend on are not read, whatever BLTCON0 says:
    // their offsets are left where they are.
    w.open("void " + function_name(m, desc) +
           "(blit_progress& st, int rows, blit_info_record& bi)");
    w.line("uint8_t* const mem = chipmemory;");
    w.line("const int width = bi.hblitsize;");
    const bool used[4] = {m.reads_a, m.reads_b, m.reads_c, true};
    for (int ch = 0; ch < 4; ch++) {
        if (!used[ch]) continue;
        const std::string n(1, "abcd"[ch]);
        w.line("uint32_t p" + n + " = st.p" + n + ";");
        w.line("const uint32_t " + n + "mod = uint32_t(bi.blt" + n + "mod);");
    }
    std::string fast = "current_settings.blits_32bit && width >= 2";
    if (m.reads_a)
        fast += " && bi.a_shift == 0 && ((uint32_t(bi.bltafwm) << 16) | bi.bltalwm) == 0xFFFFFFFFu";
    if (m.reads_b) fast += " && bi.b_shift == 0";
    // The road is chosen at the first piece and kept for the whole blit.
    w.line("if (st.fast < 0) st.fast = (" + fast + ") ? 1 : 0;");
    w.open("if (st.fast)");
    emit_fast_path(w, m, desc);
    w.line("return;");
    w.close();
    emit_word_path(w, m, desc);
    w.close();
    w.line("");
}

void write_if_changed(const std::string& path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::ostringstream old;
        old << in.rdbuf();
        if (old.str() == text) return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) die("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) die("usage: jov_blitgen OUTPUT_DIRECTORY");
    for (const member& m : members) check_member(m);

    writer w;
    w.line("// Generated by jov_blitgen. Do not edit.");
    w.line("#include \"chipset/blitfuncs/blitfuncs.h\"");
    w.line("#include \"core/memory/memory.h\"");
    w.line("#include \"core/settings.h\"");
    w.line("");
    for (bool desc : {false, true}) {
        for (const member& m : members) {
            emit_function(w, m, desc);
        }
    }
    for (bool desc : {false, true}) {
        w.open(std::string("const blitfunc blitfunc_") + (desc ? "desc" : "asc") + "_table[256] =");
        for (int minterm = 0; minterm < 256; minterm++) {
            std::string entry = "nullptr";
            for (const member& m : members)
                if (m.minterm == minterm) entry = function_name(m, desc);
            w.line(entry + ",  // " + hex2(minterm));
        }
        w.close(";");
    }
    write_if_changed(std::string(argv[1]) + "/blitfuncs.cpp", w.text);
    std::printf("jov_blitgen: %d minterm functions\n", int(std::size(members)) * 2);
    return 0;
}
