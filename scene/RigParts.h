#pragma once

#include "JointRecording.h"
#include "RigAlignment.h"
#include "RigFigures.h"
#include "RigRecording.h"
#include "ScenePosition.h"
#include "SessionClock.h"
#include "StatusBoard.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The parts of a scene of several cameras, standing idle with one: a status line of each camera,
// their alignment, their recording together, their figures and the position line of their recordings.
struct RigParts {
    RigParts(const std::vector<std::string>& cameras, std::unique_ptr<JointRecording> recording, SessionView& view,
             std::ostream& console, const std::filesystem::path& folder, const Now& now)
        : status(cameras.size() > 1 ? std::make_unique<StatusBoard>(view, cameras) : nullptr),
          alignment(view, console),
          together(std::move(recording), console, folder),
          figures(view, now),
          position(view)
    {
    }

    std::unique_ptr<StatusBoard> status;  // none with one camera
    RigAlignment alignment;
    RigRecording together;
    RigFigures figures;
    ScenePosition position;
};
