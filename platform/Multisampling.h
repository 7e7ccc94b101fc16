#pragma once

// Call before any viewer window exists: windows created afterwards ask OpenGL for no
// multisampled framebuffer. VTK's OpenGL windows (9.1 here) ask for 8 samples per pixel unless
// told otherwise; Mesa's software renderer, which virtual machines, remote desktops, containers
// and laptops without a working GPU driver get, then works on 8 samples per pixel, and a frame of
// the cloud costs nearly three times as much. Without it marker lines have stepped edges; the points and the
// overlay text look the same.
void turnOffMultisampling();
