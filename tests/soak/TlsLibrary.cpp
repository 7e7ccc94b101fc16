// Loaded at run time by the leak check fixture: a library whose thread-local block glibc
// allocates on the heap when a thread first touches it.
thread_local char tlsBlock[24];

extern "C" char* touchTlsBlock()
{
    tlsBlock[0] = 1;
    return tlsBlock;
}
