#pragma once

#include <optional>
#include <string>

// Who draws the cloud: left to the window, our own point splatting, or VTK's points.
enum class CloudRenderer { automatic, points, vtk };

// "points" or "vtk", as --renderer takes them and the frame figures say them; automatic: "automatic".
const char* cloudRendererName(CloudRenderer renderer);
// points or vtk by that name; nothing for another name.
std::optional<CloudRenderer> cloudRendererNamed(const std::string& name);
