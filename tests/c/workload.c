/* A CPU workload written in plain C, built twice: for the 680x0 as a flat binary
 * (with crt0.s and link.ld, no C library) and for the host, so that a test can check
 * that the emulated processor computes exactly what the host computes.
 *
 * The work: pseudo-random data from an LCG and a xorshift generator, CRC-32 (bitwise)
 * and CRC-16/CCITT (table-driven) over it, FNV-1a, a quicksort of signed 32-bit values,
 * an insertion sort of unsigned 16-bit values, signed and unsigned division and
 * remainder, decimal conversion, 64-bit additions and shifts, and a small open-address
 * hash table. Every result is a uint32_t computed from values, never from the memory
 * layout, so the results do not depend on the host's byte order or int size.
 *
 * cprog_workload(results) writes CPROG_RESULT_COUNT words to results and returns a
 * fold of them. */
#include <stddef.h>
#include <stdint.h>

#include "workload.h"

/* ---- Run-time support for the 680x0 build (no C library, no libgcc) --------------
 * gcc may emit calls to these on its own: memset/memcpy for loops it recognises, and
 * on the 68000 the 32-bit multiply and divide helpers. */
#if defined(__m68k__)
void* memset(void* dest, int value, size_t n);
void* memcpy(void* dest, const void* src, size_t n);
void* memmove(void* dest, const void* src, size_t n);
int memcmp(const void* a, const void* b, size_t n);

void* memset(void* dest, int value, size_t n) {
    volatile unsigned char* d = (volatile unsigned char*)dest;
    while (n--) *d++ = (unsigned char)value;
    return dest;
}

void* memcpy(void* dest, const void* src, size_t n) {
    volatile unsigned char* d = (volatile unsigned char*)dest;
    const volatile unsigned char* s = (const volatile unsigned char*)src;
    while (n--) *d++ = *s++;
    return dest;
}

void* memmove(void* dest, const void* src, size_t n) {
    volatile unsigned char* d = (volatile unsigned char*)dest;
    const volatile unsigned char* s = (const volatile unsigned char*)src;
    if (d < s) {
        while (n--) *d++ = *s++;
    } else {
        d += n;
        s += n;
        while (n--) *--d = *--s;
    }
    return dest;
}

int memcmp(const void* a, const void* b, size_t n) {
    const unsigned char* p = (const unsigned char*)a;
    const unsigned char* q = (const unsigned char*)b;
    for (; n; n--, p++, q++)
        if (*p != *q) return *p < *q ? -1 : 1;
    return 0;
}

#if !defined(__mc68020__)
uint32_t __mulsi3(uint32_t a, uint32_t b);
uint32_t __udivsi3(uint32_t n, uint32_t d);
uint32_t __umodsi3(uint32_t n, uint32_t d);
int32_t __divsi3(int32_t n, int32_t d);
int32_t __modsi3(int32_t n, int32_t d);

/* 32 x 32 -> 32 from three 16 x 16 -> 32 products. gcc does not use MULU.W for an
 * unsigned 16-bit product of its own accord here (it calls this function again), so
 * the instruction is written out. */
static uint32_t mulu16(uint16_t a, uint16_t b) {
    uint32_t product = a;
    __asm__("mulu.w %1,%0" : "+d"(product) : "d"(b) : "cc");
    return product;
}

uint32_t __mulsi3(uint32_t a, uint32_t b) {
    uint16_t al = (uint16_t)a, ah = (uint16_t)(a >> 16);
    uint16_t bl = (uint16_t)b, bh = (uint16_t)(b >> 16);
    uint16_t cross = (uint16_t)(mulu16(al, bh) + mulu16(ah, bl));
    return mulu16(al, bl) + ((uint32_t)cross << 16);
}

/* Shift-and-subtract division; a zero divisor gives all ones (never used here). */
static uint32_t udivmod(uint32_t n, uint32_t d, uint32_t* rem) {
    uint32_t q = 0, r = 0;
    if (d == 0) {
        *rem = n;
        return 0xFFFFFFFFu;
    }
    for (int bit = 31; bit >= 0; bit--) {
        r = (r << 1) | ((n >> bit) & 1);
        if (r >= d) {
            r -= d;
            q |= (uint32_t)1 << bit;
        }
    }
    *rem = r;
    return q;
}

uint32_t __udivsi3(uint32_t n, uint32_t d) {
    uint32_t r;
    return udivmod(n, d, &r);
}

uint32_t __umodsi3(uint32_t n, uint32_t d) {
    uint32_t r;
    udivmod(n, d, &r);
    return r;
}

/* Truncating signed division, as C defines it. */
int32_t __divsi3(int32_t n, int32_t d) {
    uint32_t un = n < 0 ? 0u - (uint32_t)n : (uint32_t)n;
    uint32_t ud = d < 0 ? 0u - (uint32_t)d : (uint32_t)d;
    uint32_t r;
    uint32_t q = udivmod(un, ud, &r);
    return (int32_t)(((n < 0) != (d < 0)) ? 0u - q : q);
}

int32_t __modsi3(int32_t n, int32_t d) {
    uint32_t un = n < 0 ? 0u - (uint32_t)n : (uint32_t)n;
    uint32_t ud = d < 0 ? 0u - (uint32_t)d : (uint32_t)d;
    uint32_t r;
    udivmod(un, ud, &r);
    return (int32_t)(n < 0 ? 0u - r : r);
}
#endif

/* 64 x 64 -> 64, from 32 x 32 -> 64 products (MULU.L on the 68020, four MULU.W on the
 * 68000). */
uint64_t __muldi3(uint64_t a, uint64_t b);

static uint64_t mulu32_wide(uint32_t a, uint32_t b) {
#if defined(__mc68020__)
    return (uint64_t)a * b;
#else
    uint16_t al = (uint16_t)a, ah = (uint16_t)(a >> 16);
    uint16_t bl = (uint16_t)b, bh = (uint16_t)(b >> 16);
    uint64_t middle = (uint64_t)mulu16(al, bh) + mulu16(ah, bl);
    return ((uint64_t)mulu16(ah, bh) << 32) + (middle << 16) + mulu16(al, bl);
#endif
}

uint64_t __muldi3(uint64_t a, uint64_t b) {
    uint32_t al = (uint32_t)a, ah = (uint32_t)(a >> 32);
    uint32_t bl = (uint32_t)b, bh = (uint32_t)(b >> 32);
    return mulu32_wide(al, bl) + ((uint64_t)(al * bh + ah * bl) << 32);
}
#endif

/* ---- Data -------------------------------------------------------------------------- */

#define DATA_BYTES 4096
#define SORT32_COUNT 3000
#define SORT16_COUNT 600
#define HASH_SLOTS 512
#define HASH_KEYS 400

static uint8_t data[DATA_BYTES];
static int32_t sort32[SORT32_COUNT];
static uint16_t sort16[SORT16_COUNT];
static uint16_t crc16_table[256];
static uint32_t hash_keys[HASH_SLOTS];
static uint32_t hash_values[HASH_SLOTS];
static uint8_t hash_used[HASH_SLOTS];

static uint32_t lcg_state;
static uint32_t lcg_next(void) {
    lcg_state = lcg_state * 1664525u + 1013904223u;
    return lcg_state;
}

static uint32_t xorshift_state;
static uint32_t xorshift_next(void) {
    uint32_t x = xorshift_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    xorshift_state = x;
    return x;
}

/* Folds a value into a running hash byte by byte, most significant first. */
static uint32_t fold32(uint32_t h, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        h ^= (v >> shift) & 0xFF;
        h *= 16777619u;
    }
    return h;
}

/* ---- Checksums ----------------------------------------------------------------------- */

static uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    while (n--) {
        crc ^= *p++;
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

static void crc16_make_table(void) {
    for (uint32_t i = 0; i < 256; i++) {
        uint16_t c = (uint16_t)(i << 8);
        for (int k = 0; k < 8; k++) c = (uint16_t)((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
        crc16_table[i] = c;
    }
}

static uint32_t crc16_ccitt(const uint8_t* p, size_t n) {
    uint16_t crc = 0xFFFF;
    while (n--) crc = (uint16_t)((crc << 8) ^ crc16_table[((crc >> 8) ^ *p++) & 0xFF]);
    return crc;
}

static uint32_t fnv1a(const uint8_t* p, size_t n) {
    uint32_t h = 2166136261u;
    while (n--) {
        h ^= *p++;
        h *= 16777619u;
    }
    return h;
}

/* ---- Sorting ----------------------------------------------------------------------- */

/* Recursive quicksort (median of three, recursion on the smaller part), insertion
 * sort below a small size. */
static void quicksort32(int32_t* a, int lo, int hi) {
    while (hi - lo > 12) {
        int mid = lo + (hi - lo) / 2;
        if (a[mid] < a[lo]) { int32_t t = a[mid]; a[mid] = a[lo]; a[lo] = t; }
        if (a[hi] < a[lo]) { int32_t t = a[hi]; a[hi] = a[lo]; a[lo] = t; }
        if (a[hi] < a[mid]) { int32_t t = a[hi]; a[hi] = a[mid]; a[mid] = t; }
        int32_t pivot = a[mid];
        int i = lo, j = hi;
        while (i <= j) {
            while (a[i] < pivot) i++;
            while (a[j] > pivot) j--;
            if (i <= j) {
                int32_t t = a[i]; a[i] = a[j]; a[j] = t;
                i++;
                j--;
            }
        }
        if (j - lo < hi - i) {
            quicksort32(a, lo, j);
            lo = i;
        } else {
            quicksort32(a, i, hi);
            hi = j;
        }
    }
    for (int i = lo + 1; i <= hi; i++) {
        int32_t v = a[i];
        int j = i - 1;
        while (j >= lo && a[j] > v) {
            a[j + 1] = a[j];
            j--;
        }
        a[j + 1] = v;
    }
}

static void insertion_sort16(uint16_t* a, int n) {
    for (int i = 1; i < n; i++) {
        uint16_t v = a[i];
        int j = i - 1;
        while (j >= 0 && a[j] > v) {
            a[j + 1] = a[j];
            j--;
        }
        a[j + 1] = v;
    }
}

/* ---- Arithmetic -------------------------------------------------------------------- */

/* Decimal digits of a value, folded in order: unsigned division and remainder by 10. */
static uint32_t decimal_fold(uint32_t h, uint32_t v) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (n) h = (h ^ (uint8_t)digits[--n]) * 16777619u;
    return h;
}

static uint32_t division_mix(void) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < 256; i++) {
        uint32_t a = lcg_next();
        uint32_t b = (xorshift_next() >> (i & 31)) | 1;
        int32_t sa = (int32_t)a, sb = (int32_t)(b >> 1) * ((i & 2) ? -1 : 1);
        if (sb == 0) sb = 3;
        if (sb == -1 && sa == INT32_MIN) sa = 0; /* the one quotient that overflows */
        h = fold32(h, a / b);
        h = fold32(h, a % b);
        h = fold32(h, (uint32_t)(sa / sb));
        h = fold32(h, (uint32_t)(sa % sb));
        h = fold32(h, (uint32_t)((int16_t)a / 7));
        h = fold32(h, (uint32_t)((uint16_t)a % 1000u));
        h = decimal_fold(h, a);
    }
    return h;
}

/* 64-bit additions, subtractions and fixed shifts (ADDX/SUBX and double shifts). */
static uint32_t wide_mix(void) {
    uint64_t acc = 0x0123456789ABCDEFull;
    int64_t sacc = -1;
    for (int i = 0; i < 512; i++) {
        uint64_t v = ((uint64_t)lcg_next() << 32) | xorshift_next();
        acc += v;
        acc ^= acc >> 29;
        acc -= (v << 7);
        sacc += (int64_t)(int32_t)xorshift_next();
        sacc -= (int64_t)(acc >> 40);
        if ((acc & 0xFF) < 0x40) acc = (acc << 3) | (acc >> 61);
    }
    uint32_t h = fold32(2166136261u, (uint32_t)(acc >> 32));
    h = fold32(h, (uint32_t)acc);
    h = fold32(h, (uint32_t)((uint64_t)sacc >> 32));
    return fold32(h, (uint32_t)sacc);
}

/* An open-address hash table with linear probing: inserts, updates, lookups. */
static uint32_t hash_table_mix(void) {
    uint32_t found = 0, missing = 0, probes = 0, h = 2166136261u;
    for (int i = 0; i < HASH_SLOTS; i++) {
        hash_used[i] = 0;
        hash_keys[i] = 0;
        hash_values[i] = 0;
    }
    for (int i = 0; i < HASH_KEYS; i++) {
        uint32_t key = lcg_next() >> 8; /* 24-bit keys, so some repeat */
        if (i % 5 == 4) key = hash_keys[(key >> 3) % HASH_SLOTS];
        uint32_t slot = fnv1a((const uint8_t*)"k", 1) ^ key;
        slot = (slot * 2654435761u) >> 23; /* 9 bits: 0..511 */
        while (hash_used[slot] && hash_keys[slot] != key) {
            slot = (slot + 1) & (HASH_SLOTS - 1);
            probes++;
        }
        if (hash_used[slot]) {
            hash_values[slot] += (uint32_t)i;
        } else {
            hash_used[slot] = 1;
            hash_keys[slot] = key;
            hash_values[slot] = (uint32_t)i * 40503u;
        }
    }
    for (int i = 0; i < 1000; i++) {
        uint32_t key = (i & 1) ? hash_keys[i % HASH_SLOTS] : (xorshift_next() >> 8);
        uint32_t slot = (((fnv1a((const uint8_t*)"k", 1) ^ key) * 2654435761u) >> 23);
        uint32_t steps = 0;
        while (hash_used[slot] && hash_keys[slot] != key && steps < HASH_SLOTS) {
            slot = (slot + 1) & (HASH_SLOTS - 1);
            steps++;
        }
        if (hash_used[slot] && hash_keys[slot] == key) {
            found++;
            h = fold32(h, hash_values[slot]);
        } else {
            missing++;
        }
    }
    return fold32(fold32(fold32(h, found), missing), probes);
}


/* Products wider than 32 bits: MULU.L and MULS.L with a 64-bit result on the 68020. */
static uint32_t product_mix(void) {
    uint32_t h = 2166136261u;
    uint64_t chain = 1;
    for (int i = 0; i < 256; i++) {
        uint32_t a = lcg_next(), b = xorshift_next();
        uint64_t u = (uint64_t)a * b;
        int64_t sp = (int64_t)(int32_t)a * (int32_t)b;
        chain = chain * (u | 1) + (uint64_t)sp;
        h = fold32(h, (uint32_t)(u >> 32));
        h = fold32(h, (uint32_t)u);
        h = fold32(h, (uint32_t)((uint64_t)sp >> 32));
        h = fold32(h, (uint32_t)sp);
        h = fold32(h, (uint32_t)((int16_t)a * (int16_t)b)); /* MULS.W */
    }
    h = fold32(h, (uint32_t)(chain >> 32));
    return fold32(h, (uint32_t)chain);
}

/* Bit twiddling: population counts, reversal, rotates by variable counts, arithmetic
 * shifts of negative values, sign extension of bytes and words. */
static uint32_t rotl32(uint32_t v, unsigned n) {
    n &= 31;
    return n ? (v << n) | (v >> (32 - n)) : v;
}

static uint32_t bits_mix(void) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < 512; i++) {
        uint32_t v = xorshift_next();
        uint32_t count = 0, reversed = 0;
        for (uint32_t x = v; x; x &= x - 1) count++;
        for (int k = 0; k < 32; k++) reversed |= ((v >> k) & 1) << (31 - k);
        unsigned n = lcg_next() >> 27;
        int32_t sv = (int32_t)(v | 0x80000000u);
        int8_t b = (int8_t)v;
        int16_t w = (int16_t)(v >> 8);
        h = fold32(h, count);
        h = fold32(h, reversed);
        h = fold32(h, rotl32(v, n));
        h = fold32(h, rotl32(v, 32 - n));
        h = fold32(h, (uint32_t)(sv >> n));
        h = fold32(h, v >> n);
        h = fold32(h, (uint32_t)((int32_t)b * 3 + w));
        h = fold32(h, (uint32_t)(uint8_t)(b + (int8_t)(v >> 16)));
        h = fold32(h, (uint32_t)(v > 0x7FFFFFFFu) | ((uint32_t)(sv < -5) << 1));
    }
    return h;
}

/* A small stack machine: a switch over its opcodes (a jump table) and calls through a
 * table of function pointers. The program computes sums of a Collatz-like sequence. */
enum { VM_PUSH, VM_DUP, VM_ADD, VM_SUB, VM_CALL, VM_JNZ, VM_SWAP, VM_DROP, VM_OVER, VM_HALT,
       VM_MIX, VM_SHR };

static uint32_t vm_triple_plus_one(uint32_t v) { return v * 3 + 1; }
static uint32_t vm_halve(uint32_t v) { return v >> 1; }
static uint32_t vm_is_odd(uint32_t v) { return v & 1; }
static uint32_t (*const vm_functions[])(uint32_t) = {vm_triple_plus_one, vm_halve, vm_is_odd};

static uint32_t vm_run(const uint8_t* code, uint32_t start, uint32_t* steps_out) {
    uint32_t stack[32];
    int sp = 0;
    uint32_t pc = 0, steps = 0, acc = 0;
    stack[sp++] = start;
    for (;;) {
        if (++steps > 100000 || sp < 0 || sp > 28) break;
        uint8_t op = code[pc++];
        switch (op) {
        case VM_PUSH: stack[sp++] = code[pc++]; break;
        case VM_DUP: stack[sp] = stack[sp - 1]; sp++; break;
        case VM_ADD: sp--; stack[sp - 1] += stack[sp]; break;
        case VM_SUB: sp--; stack[sp - 1] -= stack[sp]; break;
        case VM_CALL: stack[sp - 1] = vm_functions[code[pc++] % 3](stack[sp - 1]); break;
        case VM_JNZ: {
            int8_t offset = (int8_t)code[pc++];
            if (stack[--sp]) pc = (uint32_t)((int32_t)pc + offset);
            break;
        }
        case VM_SWAP: { uint32_t t = stack[sp - 1]; stack[sp - 1] = stack[sp - 2]; stack[sp - 2] = t; break; }
        case VM_DROP: sp--; break;
        case VM_OVER: stack[sp] = stack[sp - 2]; sp++; break;
        case VM_MIX: acc = fold32(acc, stack[sp - 1]); break;
        case VM_SHR: stack[sp - 1] >>= code[pc++] & 31; break;
        case VM_HALT:
        default:
            *steps_out = steps;
            return acc ^ (sp > 0 ? stack[sp - 1] : 0);
        }
    }
    *steps_out = steps;
    return 0xDEADu;
}

static uint32_t interpreter_mix(void) {
    /* The value v on the stack; loop: mix v in; stop when v is 1; odd: 3v + 1 (with a
     * few stack moves that leave it unchanged), even: v / 2. */
    static const uint8_t code[] = {
        VM_MIX,                 /* 0 */
        VM_DUP, VM_PUSH, 1,     /* 1 */
        VM_SUB,                 /* 4 */
        VM_JNZ, 1,              /* 5: pc after is 7; nonzero: 8 */
        VM_HALT,                /* 7 */
        VM_DUP, VM_CALL, 2,     /* 8 */
        VM_JNZ, 6,              /* 11: pc after is 13; odd: 19 */
        VM_CALL, 1,             /* 13: v/2 */
        VM_PUSH, 1, VM_JNZ, (uint8_t)-19, /* 15: pc after is 19; back to 0 */
        VM_CALL, 0,             /* 19: 3v+1 */
        VM_DUP, VM_PUSH, 5, VM_OVER, VM_SWAP, VM_SUB, /* 21: x x x-5 */
        VM_DROP, VM_DROP, VM_SHR, 0, /* 27: x */
        VM_PUSH, 1, VM_JNZ, (uint8_t)-35, /* 31: pc after is 35; back to 0 */
    };
    uint32_t h = 2166136261u, total_steps = 0;
    for (uint32_t start = 1; start <= 120; start++) {
        uint32_t steps = 0;
        h = fold32(h, vm_run(code, start * 7 + 3, &steps));
        total_steps += steps;
    }
    return fold32(h, total_steps);
}

/* ---- The workload ------------------------------------------------------------------ */

uint32_t cprog_workload(uint32_t* results) {
    lcg_state = 12345;
    xorshift_state = 2463534242u;

    for (int i = 0; i < DATA_BYTES; i++) data[i] = (uint8_t)(lcg_next() >> 24);
    results[CPROG_CRC32] = crc32(data, DATA_BYTES);
    crc16_make_table();
    results[CPROG_CRC16] = crc16_ccitt(data, DATA_BYTES);
    results[CPROG_FNV1A] = fnv1a(data, DATA_BYTES);

    for (int i = 0; i < SORT32_COUNT; i++) sort32[i] = (int32_t)xorshift_next();
    /* A few duplicates and extremes. */
    sort32[7] = sort32[100];
    sort32[8] = INT32_MIN;
    sort32[9] = INT32_MAX;
    quicksort32(sort32, 0, SORT32_COUNT - 1);
    uint32_t sorted = 1, h = 2166136261u;
    for (int i = 0; i < SORT32_COUNT; i++) {
        if (i && sort32[i - 1] > sort32[i]) sorted = 0;
        h = fold32(h, (uint32_t)sort32[i]);
    }
    results[CPROG_SORT32] = h;
    results[CPROG_SORT32_MEDIAN] = (uint32_t)sort32[SORT32_COUNT / 2];

    for (int i = 0; i < SORT16_COUNT; i++) sort16[i] = (uint16_t)(lcg_next() >> 13);
    insertion_sort16(sort16, SORT16_COUNT);
    h = 2166136261u;
    for (int i = 0; i < SORT16_COUNT; i++) {
        if (i && sort16[i - 1] > sort16[i]) sorted = 0;
        h = fold32(h, sort16[i]);
    }
    results[CPROG_SORT16] = h;
    results[CPROG_SORTED] = sorted;

    results[CPROG_DIVISION] = division_mix();
    results[CPROG_WIDE] = wide_mix();
    results[CPROG_HASH_TABLE] = hash_table_mix();
    results[CPROG_PRODUCTS] = product_mix();
    results[CPROG_BITS] = bits_mix();
    results[CPROG_INTERPRETER] = interpreter_mix();

    uint32_t all = 0;
    for (int i = 0; i < CPROG_RESULT_COUNT; i++) all = fold32(all, results[i]);
    return all;
}
