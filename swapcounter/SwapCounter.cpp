// Preloaded into a viewer process to count the frames it shows: every glXSwapBuffers is one
// shown frame. The count is kept in a file named by SWAP_COUNTER_FILE, rewritten on each swap so
// that another process can read it at any time.
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

using SwapBuffers = void (*)(Display*, GLXDrawable);

std::atomic<long> swapCount{0};

int counterFile()
{
    static const int fd = [] {
        const char* path = std::getenv("SWAP_COUNTER_FILE");
        return path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    }();
    return fd;
}

}  // namespace

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    static const auto realSwapBuffers = reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    if (realSwapBuffers)
        realSwapBuffers(display, drawable);
    const long count = ++swapCount;
    if (const int fd = counterFile(); fd >= 0) {
        char text[32];
        const int length = std::snprintf(text, sizeof text, "%-20ld\n", count);
        if (length > 0)
            (void)!pwrite(fd, text, static_cast<size_t>(length), 0);
    }
}
