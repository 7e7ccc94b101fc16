#pragma once

#include <string>

// The sanitizer settings of the soak run, shared with the test that shows they still catch a leak.

// GCC 12's sanitizer runtime (libasan 8) follows each thread's dynamic TLS blocks by intercepting
// __tls_get_addr and guesses a block's bounds from the header glibc 2.19 to 2.24 put before it.
// glibc 2.25 and later (Debian 12: 2.36) have no such header, so a block that happens to start 16
// bytes into a page (libLLVM's, loaded by Mesa's llvmpipe, about one run in two hundred) is read
// as garbage bounds, and the leak check at exit dies with "Tracer caught signal 11". Without the
// interception nothing is lost: the dynamic linker allocates those blocks, and the leak checker
// scans whatever the linker allocated as live memory. Drop this once the runtime no longer guesses.
const char* const leakCheckTlsWorkaround = "intercept_tls_get_addr=0";

// Freed blocks wait in ASan's quarantine before they are reused, up to 256 MiB by default. A
// 160x120 frame frees well under a megabyte, so the default quarantine is still filling at the
// first reading and resident memory would grow between the readings with no leak at all. 16 MiB
// is full within the first few dozen frames and still catches a use of the last frames' buffers.
inline std::string soakAsanOptions()
{
    return std::string("quarantine_size_mb=16:detect_leaks=1:halt_on_error=1:") + leakCheckTlsWorkaround;
}

// Mesa's llvmpipe bins a full-size cloud into some 56 MiB of 64 KiB blocks per frame. With its
// rasterizer threads a second frame's bins are now and then filled while the first is still being
// drawn, and the sanitizer's allocator keeps that high-water mark resident: memory steps up by a
// whole frame's bins at a random moment, late enough in some runs to land between the soak's two
// readings. Drawing in the rendering thread keeps one frame's bins at a time (Mesa 22.3).
const char* const singleSceneRasterizer = "LP_NUM_THREADS";
const char* const singleSceneRasterizerValue = "0";

const char* const soakUbsanOptions = "print_stacktrace=1:halt_on_error=1";

// A matched suppression is listed on stderr unless told not to, which would hide a real report.
inline std::string soakLsanOptions(const std::string& suppressionsFile)
{
    return "suppressions=" + suppressionsFile + ":print_suppressions=0";
}
