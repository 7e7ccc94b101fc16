// Why this exists: in the build with AddressSanitizer (`make sanitize-build`), LeakSanitizer
// reports what OpenNI2 2.2 itself never frees: about 1.7 KB in 7 blocks of its file driver on
// every recording played, 8 bytes in its device open when that fails. The driver is unloaded at
// shutdown, so its blocks show as "<unknown module>" and no suppression can name them: every
// conversion of a recording exited 99. Here the libraries stay loaded until exit (dlclose does
// nothing), and their own allocations are suppressed by the library's name. A block of ours is
// allocated from this program or the virtual camera, so a leak of ours still fails the run.
// Linked into the sanitized viewer only; drop it with an OpenNI2 that frees its own.
#include <dlfcn.h>

extern "C" {

int dlclose(void*)
{
    return 0;
}

const char* __lsan_default_suppressions()
{
    return "leak:libOniFile.so\n"
           "leak:libOpenNI2.so\n";
}

}  // extern "C"
