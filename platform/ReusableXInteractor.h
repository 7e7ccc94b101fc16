#pragma once

// Why this exists: VTK 9.0.2 to 9.1.x's vtkXRenderWindowInteractor finalises its render window
// in TerminateApp and drops itself from its list of windows when an event loop ends. The viewer
// module of OpenCV runs and ends such a loop in every spinOnce, so after the first frame the
// window is re-created behind the interactor's back: no mouse, no keys, no close button, and
// wasStopped() never turns true. VTK 9.2 no longer finalises there; once the program no longer
// builds against 9.0.2 to 9.1.x this file and its CMake switch can go.
//
// Beside Multisampling.cpp, this is the only place where the program calls VTK itself.

// Makes VTK's object factory return the corrected interactor wherever a
// vtkRenderWindowInteractor is asked for. Idempotent.
void registerReusableXInteractor();
