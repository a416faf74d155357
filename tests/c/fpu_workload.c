/* A floating-point workload in plain C, built for the 68020 with 68881 (a flat binary
 * started by crt0.s, which calls cprog_workload) and for the host, so that a test can
 * check that the emulated FPU computes, in IEEE doubles, exactly what the host
 * computes: sums, a product, conversions both ways, a sort, Mandelbrot iteration
 * counts, three bodies under gravity, comparisons with a NaN. Both builds use
 * -ffp-contract=off and no fast-math; the inputs come from an integer generator at run
 * time, so that the compiler folds no floating-point constant expression at a
 * precision of its own. Only the four basic operations and the square root are used:
 * both sides round those exactly. */
#include <stddef.h>
#include <stdint.h>

#include "fpu_workload.h"

#if defined(__m68k__)
void* memset(void* dest, int value, size_t n);
void* memcpy(void* dest, const void* src, size_t n);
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
uint32_t cprog_workload(uint32_t* results);
uint32_t cprog_workload(uint32_t* results) { return cprog_fpu_workload(results); }
#endif

/* Start values the compiler cannot see through. */
static volatile int32_t seed_value = 12345;
static volatile int32_t zero_value = 0;
static volatile float single;

static uint32_t lcg_state;
static uint32_t next_random(void) {
    lcg_state = lcg_state * 1103515245u + 12345u;
    return lcg_state >> 8; /* 24 bits */
}

static void put_double(uint32_t* out, double v) {
    union {
        double d;
        uint64_t u;
    } image;
    image.d = v;
    out[0] = (uint32_t)(image.u >> 32);
    out[1] = (uint32_t)image.u;
}

static uint32_t hash_double(uint32_t h, double v) {
    uint32_t w[2];
    put_double(w, v);
    for (int i = 0; i < 2; i++) {
        h ^= w[i];
        h *= 16777619u;
    }
    return h;
}

/* Uses many values at once, so that the 68881 build keeps them in the callee-saved
 * FP registers and saves and restores them with FMOVEM. */
__attribute__((noinline)) static double many_registers(double a, double b, int n) {
    double c = a + b, d = a - b, e = a * b, f = a / b, g = c * d, h = e - f;
    for (int i = 0; i < n; i++) {
        c = c * 0.5 + d;
        d = d * 0.25 - e;
        e = e + f * 0.125;
        f = f - g * 0.0625;
        g = g * 0.5 + h;
        h = h * 0.5 - c;
    }
    return c + d + e + f + g + h;
}

__attribute__((noinline)) static double with_live_values(double x, double y) {
    double p = x * 3, q = y * 5, r = x - y;
    double m = many_registers(x, y, 20);
    return m + p * q - r;
}

uint32_t cprog_fpu_workload(uint32_t* results) {
    lcg_state = (uint32_t)seed_value;
    const int32_t zero = zero_value;

    /* A harmonic sum and a product. */
    double sum = 0;
    for (int i = 1; i <= 2000; i++) sum += 1.0 / i;
    put_double(results + CPROG_FPU_SUM, sum);
    double product = 1;
    for (int i = 0; i < 300; i++) product *= 1 + (double)(i % 7 - 3) / 64;
    put_double(results + CPROG_FPU_PRODUCT, product);

    /* Conversions both ways, negative values and truncation toward zero included. */
    uint32_t truncated = 0;
    double from_int = 0;
    for (int i = 0; i < 400; i++) {
        int32_t k = (int32_t)next_random() - 0x800000;
        double x = k / 1000.0;
        int32_t t = (int32_t)x;
        truncated = truncated * 31u + (uint32_t)t;
        truncated ^= (uint32_t)(int32_t)(x * -3.75);
        from_int += (double)(k >> 4) / 3;
        single = (float)(k >> 8); /* exact in a single: stored and read back */
        from_int += single;
    }
    results[CPROG_FPU_TRUNCATED] = truncated;
    put_double(results + CPROG_FPU_FROM_INT, from_int);

    /* An insertion sort of doubles. */
    double values[96];
    for (int i = 0; i < 96; i++) values[i] = (double)next_random() / 65536 - 128;
    for (int i = 1; i < 96; i++) {
        double v = values[i];
        int j = i - 1;
        while (j >= 0 && values[j] > v) {
            values[j + 1] = values[j];
            j--;
        }
        values[j + 1] = v;
    }
    uint32_t sort_hash = 2166136261u;
    uint32_t sorted = 1;
    for (int i = 0; i < 96; i++) {
        sort_hash = hash_double(sort_hash, values[i]);
        if (i && values[i - 1] > values[i]) sorted = 0;
    }
    results[CPROG_FPU_SORT] = sort_hash;
    results[CPROG_FPU_SORTED] = sorted;
    put_double(results + CPROG_FPU_MEDIAN, (values[47] + values[48]) / 2);

    /* Mandelbrot iteration counts on a 32 x 20 grid. */
    uint32_t total = 0, counts_hash = 0;
    for (int row = 0; row < 20; row++) {
        for (int column = 0; column < 32; column++) {
            double cr = -2.25 + column * (3.0 / 32), ci = -1.25 + row * (2.5 / 20);
            double zr = 0, zi = 0;
            int n = 0;
            while (n < 80 && zr * zr + zi * zi <= 4) {
                double t = zr * zr - zi * zi + cr;
                zi = 2 * zr * zi + ci;
                zr = t;
                n++;
            }
            total += (uint32_t)n;
            counts_hash = counts_hash * 33u + (uint32_t)n;
        }
    }
    results[CPROG_FPU_MANDELBROT] = total;
    results[CPROG_FPU_MANDEL_HASH] = counts_hash;

    /* Three bodies under gravity, stepped with a fixed time step. */
    double x[3] = {0, 1, -1}, y[3] = {0, 0.25, -0.5}, vx[3] = {0, 0, 0.1}, vy[3] = {0, 0.8, -0.6};
    const double mass[3] = {1, 0.01, 0.02};
    double distances = 0;
    for (int step = 0; step < 300; step++) {
        double ax[3] = {0, 0, 0}, ay[3] = {0, 0, 0};
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 3; j++) {
                if (i == j) continue;
                double dx = x[j] - x[i], dy = y[j] - y[i];
                double r2 = dx * dx + dy * dy + 0.01;
                double r = __builtin_sqrt(r2);
                double f = mass[j] / (r2 * r);
                ax[i] += f * dx;
                ay[i] += f * dy;
                distances += r;
            }
        }
        for (int i = 0; i < 3; i++) {
            vx[i] += ax[i] * 0.01;
            vy[i] += ay[i] * 0.01;
            x[i] += vx[i] * 0.01;
            y[i] += vy[i] * 0.01;
        }
    }
    for (int i = 0; i < 3; i++) put_double(results + CPROG_FPU_BODIES + 2 * i, x[i]);
    put_double(results + CPROG_FPU_DISTANCES, distances);

    /* Comparisons with a NaN are all false but "unordered" and "not equal". */
    const double nan = (double)zero / zero;
    const double one = 1 + zero;
    uint32_t unordered = 0;
    unordered |= (uint32_t)(one < nan) << 0;
    unordered |= (uint32_t)(one <= nan) << 1;
    unordered |= (uint32_t)(nan > 0) << 2;
    unordered |= (uint32_t)(nan >= 0) << 3;
    unordered |= (uint32_t)(nan == nan) << 4;
    unordered |= (uint32_t)(nan != nan) << 5;
    unordered |= (uint32_t)__builtin_isunordered(one, nan) << 6;
    unordered |= (uint32_t)!(nan < one) << 7;
    unordered |= (uint32_t)(one > 0) << 8;
    unordered |= (uint32_t)(-one >= 0) << 9;
    results[CPROG_FPU_UNORDERED] = unordered;

    /* Comparison results kept as values (FScc). */
    uint32_t compared = 0;
    for (int i = 0; i + 1 < 96; i++) {
        int lt = values[i] < values[95 - i], ge = values[i] >= 0, eq = values[i] == values[i];
        compared = compared * 7u + (uint32_t)(lt + 2 * ge + 4 * eq);
    }
    results[CPROG_FPU_COMPARED] = compared;

    /* Values the 68881 build takes from its constant ROM. */
    double c = one * 10 + 100 + 1e4 * one + one * 1e8 + 1e16 * (one - 1) + 0.0 * one;
    put_double(results + CPROG_FPU_CONSTANTS, c);

    put_double(results + CPROG_FPU_REGISTERS, with_live_values(one * 1.5, one * 0.75));

    uint32_t fold = 0;
    for (int i = 0; i < CPROG_FPU_RESULT_COUNT; i++) fold = fold * 2654435761u + results[i];
    return fold;
}
