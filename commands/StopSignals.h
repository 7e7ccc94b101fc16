#pragma once

// SIGINT, SIGTERM and SIGHUP stop the program as its own stop does: the handler only notes the
// signal, and the loops look at it between frames, so a recording or a file being written is
// finished first. A signal ignored when the program started (a background job's SIGINT, nohup's
// SIGHUP) stays ignored.
void catchStopSignals();

// The stop signal that came, or 0.
int stopSignal();

// The exit code shells give a program ended by the signal: 128 + its number.
int exitCodeForSignal(int signal);
