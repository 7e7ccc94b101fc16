/*
 * One switch holds the names for both directions, so they cannot drift apart.
 */
#include "CloudRenderer.h"

const char* cloudRendererName(CloudRenderer renderer)
{
    switch (renderer) {
    case CloudRenderer::points:
        return "points";
    case CloudRenderer::vtk:
        return "vtk";
    case CloudRenderer::automatic:
        break;
    }
    return "automatic";
}

std::optional<CloudRenderer> cloudRendererNamed(const std::string& name)
{
    // Automatic is left out, so its name yields nothing, as an unknown one does.
    for (const CloudRenderer renderer : {CloudRenderer::points, CloudRenderer::vtk}) {
        if (name == cloudRendererName(renderer)) {
            return renderer;
        }
    }
    return std::nullopt;
}
