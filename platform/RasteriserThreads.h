#pragma once

// Call before any viewer window exists, when the viewer's own point renderer draws the cloud:
// Mesa's llvmpipe (22.3 here) then starts two rasteriser threads instead of one per processor it
// sees, unless LP_NUM_THREADS already says how many. The point renderer leaves llvmpipe one quad
// a frame; with eight threads on this two-core machine their wake-ups cost more than they draw
// (the viewer's CPU per frame at 640 x 480: 0.0246 s with eight, 0.0238 with four, 0.0203 with
// two, 0.0214 with one). VTK's own points need every thread: nothing is changed for them.
void useTwoRasteriserThreads();
