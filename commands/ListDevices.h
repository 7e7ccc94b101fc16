#pragma once

// One line per device OpenNI2 reaches, or a line saying there is none. Returns the exit code:
// 0, or 1 when the library cannot start.
int listDevices();
