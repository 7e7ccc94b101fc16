#pragma once

// Call first thing in main, before any viewer window exists. On X11 with VTK 9.0.2 to 9.1.x it
// makes VTK hand out an interactor whose window keeps working across spinOnce calls; with
// any other VTK it does nothing. Calling it again has no further effect.
void installWindowWorkaround();
