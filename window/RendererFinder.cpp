/*
 * Defines RendererFinder::New with VTK's standard macro, object factory overrides included.
 */
#include "RendererFinder.h"

#include <vtkObjectFactory.h>

vtkStandardNewMacro(RendererFinder);
