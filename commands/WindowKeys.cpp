#include "WindowKeys.h"

#include "UsageText.h"

#include <iostream>

namespace {

// viz prints its own keys on 'h'; the viewer's follow them.
constexpr char helpKey = 'h';

}  // namespace

SceneView::KeyHandler windowKeys(std::function<void(KeyAction)> press, SceneView& view)
{
    return [press = std::move(press), &view](char key) {
        if (key == helpKey) {
            std::cout << message::keyHelpHeading() << '\n' << keyHelp() << std::flush;
            view.toggleLegend(message::keyHelpHeading() + "\n" + keyHelp());
        } else if (const auto action = actionForKey(key)) {
            press(*action);
        }
    };
}
