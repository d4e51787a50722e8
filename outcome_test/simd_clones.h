// SIMULATION_CLONES marks a hot draw loop to be built once per instruction set the loader may pick
// from: AVX2 and the baseline; WIDE_SIMULATION_CLONES the same for a loop of sixteen lanes, with
// AVX-512 in place of AVX2. Only x86-64 with GCC or clang resolves such clones; elsewhere, and in a
// build with SIMD switched off, the loop is built once for the baseline.
#pragma once

#ifndef SIMD
#define SIMD 1
#endif

#if SIMD && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SIMULATION_CLONES __attribute__((target_clones("avx2", "default")))
#define WIDE_SIMULATION_CLONES __attribute__((target_clones("avx512f", "default")))
#else
#define SIMULATION_CLONES
#define WIDE_SIMULATION_CLONES
#endif
