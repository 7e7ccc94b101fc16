#pragma once

// Call before the first frame. The viewer frees and allocates the same few blocks of megabytes
// every frame: the cloud and its colours, VTK's arrays made from them and Mesa's copies of those.
// glibc's malloc (2.36 here) gives freed blocks that large back to the kernel, so the next frame's
// come as fresh pages, each of which faults on its first touch: a third of the window thread's
// time at 640 × 480 on Mesa's software renderer. Kept by malloc, they are reused as they are; the
// memory held is the largest frame's. A no-op on another C library.
void keepFreedMemoryForReuse();
