/* The results of the C workload (workload.c), by index. */
#ifndef JOV_CPROG_WORKLOAD_H
#define JOV_CPROG_WORKLOAD_H
#include <stdint.h>

enum {
    CPROG_CRC32,
    CPROG_CRC16,
    CPROG_FNV1A,
    CPROG_SORT32, /* hash of the sorted signed 32-bit values */
    CPROG_SORT32_MEDIAN,
    CPROG_SORT16, /* hash of the sorted unsigned 16-bit values */
    CPROG_SORTED, /* 1 when both arrays came out in order */
    CPROG_DIVISION,
    CPROG_WIDE,
    CPROG_HASH_TABLE,
    CPROG_PRODUCTS, /* 32 x 32 -> 64 products, 64-bit multiply */
    CPROG_BITS,
    CPROG_INTERPRETER, /* a switch-driven stack machine */
    CPROG_RESULT_COUNT /* at most 30: the start-up code's result area */
};

#ifdef __cplusplus
extern "C" {
#endif
/* Writes CPROG_RESULT_COUNT words to results; returns a fold of them. */
uint32_t cprog_workload(uint32_t* results);
#ifdef __cplusplus
}
#endif
#endif
