/* The results of the floating-point C workload (fpu_workload.c), by index: doubles
 * take two words, the high half of the IEEE image first. */
#ifndef JOV_CPROG_FPU_WORKLOAD_H
#define JOV_CPROG_FPU_WORKLOAD_H
#include <stdint.h>

enum {
    CPROG_FPU_SUM = 0,          /* double: a harmonic sum */
    CPROG_FPU_PRODUCT = 2,      /* double: a product of factors near 1 */
    CPROG_FPU_TRUNCATED = 4,    /* fold of double -> int conversions */
    CPROG_FPU_FROM_INT = 5,     /* double: a sum of int -> double conversions */
    CPROG_FPU_SORT = 7,         /* hash of the sorted doubles' images */
    CPROG_FPU_SORTED = 8,       /* 1 when they came out in order */
    CPROG_FPU_MEDIAN = 9,       /* double */
    CPROG_FPU_MANDELBROT = 11,  /* iteration counts: total */
    CPROG_FPU_MANDEL_HASH = 12, /* and a hash of them */
    CPROG_FPU_BODIES = 13,      /* three doubles: x of three bodies after the steps */
    CPROG_FPU_DISTANCES = 19,   /* double: a sum of square roots */
    CPROG_FPU_UNORDERED = 21,   /* bits of comparisons with a NaN */
    CPROG_FPU_COMPARED = 22,    /* fold of comparisons stored as values */
    CPROG_FPU_CONSTANTS = 23,   /* double: arithmetic on the FMOVECR constants */
    CPROG_FPU_REGISTERS = 25,   /* double: a call that saves and restores FP registers */
    CPROG_FPU_RESULT_COUNT = 27 /* at most 30: the start-up code's result area */
};

#ifdef __cplusplus
extern "C" {
#endif
/* Writes CPROG_FPU_RESULT_COUNT words to results; returns a fold of them. */
uint32_t cprog_fpu_workload(uint32_t* results);
#ifdef __cplusplus
}
#endif
#endif
