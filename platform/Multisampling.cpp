/*
 * Lowers the process-wide default that a VTK OpenGL window takes when it is constructed.
 */
#include "Multisampling.h"

#include <vtkOpenGLRenderWindow.h>

void turnOffMultisampling()
{
    vtkOpenGLRenderWindow::SetGlobalMaximumNumberOfMultiSamples(0);
}
