#pragma once

// DCV_VECTOR_CLONES before a function compiles it twice: for x86-64 CPUs with AVX2 and FMA
// (x86-64-v3: Intel's since 2013, AMD's since 2015) and for any other, and the loader picks the
// copy the CPU runs. A loop of floats then runs eight at a time where it can, and the program
// still runs on every x86-64. GCC on x86-64 only. Not under ThreadSanitizer: GCC 12's runtime
// crashes when the loader makes that choice (the resolver runs before the sanitizer has started).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define DCV_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define DCV_VECTOR_CLONES
#endif
