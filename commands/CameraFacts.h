#pragma once

#include "DepthCamera.h"
#include "SettingsFile.h"

// The facts of a started camera or recording, for the files saved of it.
SourceFacts sourceFactsOf(const DepthCamera& camera);
