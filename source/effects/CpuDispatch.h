#pragma once

// The plugin must load on any x86-64 (SSE2 at least), so wider vector units are chosen when the
// library loads: a function marked MORVANTA_VECTOR_CLONES is compiled once per instruction set
// below, and the dynamic loader binds the widest one the CPU has. Mark only the hot loops; the
// rest of the plugin stays baseline. Mark only functions called from their own source file alone
// (in an unnamed namespace, or members no other file calls), with a plain function in front for
// other files: clang 14 cannot call a set of clones from another file (the link fails, or the
// call lands in the selector itself and computes nothing).
//
// No clone fuses multiply-adds (-ffp-contract=off on the DSP library), so each rounds like the
// baseline and a track sounds the same on every machine.
//
// ThreadSanitizer's runtime is not ready when the loader runs the selection code, so under it
// (and off x86-64) the marked functions are compiled once, for the baseline.

#if defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define MORVANTA_NO_VECTOR_CLONES 1
 #endif
#endif

#if defined(__SANITIZE_THREAD__)
 #define MORVANTA_NO_VECTOR_CLONES 1
#endif

#if defined(__x86_64__) && ! defined(MORVANTA_NO_VECTOR_CLONES)
 #define MORVANTA_VECTOR_CLONES __attribute__ ((target_clones ("default", "avx2", "avx512f")))
#else
 #define MORVANTA_VECTOR_CLONES
#endif
