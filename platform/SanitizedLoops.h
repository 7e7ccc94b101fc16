#pragma once

// Call at the start, before any parallel loop. In the build with ThreadSanitizer (`make
// tsan-build`) OpenCV's parallel loops then run on the thread that calls them: oneTBB 2021.8,
// which runs them otherwise, hands their parts to its workers and back with atomics the sanitizer
// cannot see, so every voxel a scan's loop writes was reported as a race (each suppressed by the
// library's name, at the cost of seconds a frame), and a race of our own threads would hide among
// them. In every other build it does nothing.
void keepParallelLoopsOnTheirThreadForTheSanitizer();
