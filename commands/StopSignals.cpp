#include "StopSignals.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace {

// Read by every thread of a conversion of several cameras; lock-free, so the handler may write it.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void noteStopSignal(int signal)
{
    caught = signal;
}

}  // namespace

void catchStopSignals()
{
    for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        sigaction(stop, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = noteStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(stop, &action, nullptr);
    }
}

int stopSignal()
{
    return caught;
}

int exitCodeForSignal(int signal)
{
    return 128 + signal;
}
