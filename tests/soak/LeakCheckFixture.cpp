// Built with AddressSanitizer; run with the soak's sanitizer settings to show what its leak
// check at exit does.
//   leak-per-frame <frames>     loses one frame buffer per frame, as a leaking viewer would
//   tls-at-page-offset-16 <lib> gets a dynamic TLS block that starts 16 bytes into a page
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void* volatile lastBuffer = nullptr;
// Plain static storage, never destroyed: what it points to is still reachable at the leak check.
void* keptAllocations[100001];

int leakPerFrame(int frames)
{
    for (int frame = 0; frame < frames; ++frame) {
        lastBuffer = std::malloc(160 * 120 * 2);
    }
    lastBuffer = nullptr;
    return 0;
}

// The block is as large as the 24-byte allocations made here, so the allocator hands it the slot
// after the last of them; they are made until that slot starts 16 bytes into a page.
int tlsAtPageOffset16(const char* libraryPath)
{
    void* library = dlopen(libraryPath, RTLD_NOW);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", libraryPath, dlerror());
        return 2;
    }
    auto touch = reinterpret_cast<char* (*)()>(dlsym(library, "touchTlsBlock"));
    void* previous = std::malloc(24);
    keptAllocations[0] = previous;
    for (int i = 1; i <= 100000; ++i) {
        void* current = std::malloc(24);
        keptAllocations[i] = current;
        const auto gap = reinterpret_cast<std::uintptr_t>(current) - reinterpret_cast<std::uintptr_t>(previous);
        if ((reinterpret_cast<std::uintptr_t>(current) + gap) % 4096 == 16) {
            break;
        }
        previous = current;
    }
    const auto block = reinterpret_cast<std::uintptr_t>(touch());
    std::printf("tls block %s\n", block % 4096 == 16 ? "at page offset 16" : "elsewhere");
    std::fflush(stdout);  // the leak check at exit may end the process before stdio is flushed
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "leak-per-frame") == 0) {
        return leakPerFrame(std::atoi(argv[2]));
    }
    if (argc == 3 && std::strcmp(argv[1], "tls-at-page-offset-16") == 0) {
        return tlsAtPageOffset16(argv[2]);
    }
    std::fprintf(stderr, "usage: %s leak-per-frame <frames> | tls-at-page-offset-16 <library>\n", argv[0]);
    return 2;
}
