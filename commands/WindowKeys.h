#pragma once

#include "KeyTable.h"
#include "SceneView.h"

#include <functional>

// The window's key handler of either viewer: `h` prints the viewer's keys after viz's own help and
// shows them in the window as a legend, or hides it; each of the viewer's keys is handed to
// `press` as its action.
SceneView::KeyHandler windowKeys(std::function<void(KeyAction)> press, SceneView& view);
