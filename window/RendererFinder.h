#pragma once

#include <vtkProp.h>
#include <vtkRenderer.h>

// Draws nothing, and keeps the renderer that drew it: viz gives its renderer (and through it its
// interactor) to no one else.
class RendererFinder final : public vtkProp {
public:
    static RendererFinder* New();
    vtkTypeMacro(RendererFinder, vtkProp)

    int RenderOpaqueGeometry(vtkViewport* viewport) override
    {
        renderer = vtkRenderer::SafeDownCast(viewport);
        return 0;
    }
    vtkTypeBool HasOpaqueGeometry() override { return 1; }
    vtkTypeBool HasTranslucentPolygonalGeometry() override { return 0; }
    // No bounds: the renderer's fitting of the view leaves it out.
    double* GetBounds() override { return nullptr; }

    vtkRenderer* renderer = nullptr;
};
