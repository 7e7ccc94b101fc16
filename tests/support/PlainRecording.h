#pragma once

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

// `frames` depth frames of 32 x 24 a thirtieth of a second apart, recorded by OpenNI2's recorder
// with `maker` (make_test_recordings) through the OpenNI2 installation in `openni2Dir`, as
// folder/name; a failure is the calling test's.
inline std::filesystem::path plainRecording(const std::string& maker, const std::string& openni2Dir,
                                            const std::filesystem::path& folder, const std::string& name, int frames)
{
    const std::filesystem::path made = folder / ("made-" + name);
    ChildProcess child({maker, "plain", made.string(), std::to_string(frames)},
                       {{"LD_LIBRARY_PATH", openni2Dir},
                        {"VIRTUALCAM_DEPTH_SIZE", "32x24"},
                        {"VIRTUALCAM_FRAMES", std::to_string(frames)}});
    EXPECT_TRUE(child.waitForExit(std::chrono::seconds(60)));
    EXPECT_EQ(child.exitCode(), 0) << child.err();
    std::error_code ignored;
    std::filesystem::rename(made / "seed-plain.oni", folder / name, ignored);
    return folder / name;
}
