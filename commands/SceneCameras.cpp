#include "SceneCameras.h"

#include "Console.h"
#include "DeviceList.h"
#include "RigText.h"

#include <algorithm>
#include <filesystem>

namespace {

// The names a camera goes by in an extrinsics file: as asked for, its URI, a recording's file
// name (so that recordings played from another folder still find theirs), and its model's
// name where no other camera of the scene has it (a URI may change when a camera is plugged
// in elsewhere).
std::vector<std::string> namesOf(const std::string& asked, const DepthCamera& camera, int camerasOfItsModel)
{
    std::vector<std::string> names{asked, camera.deviceUri()};
    if (camera.isPlayback()) {
        names.push_back(std::filesystem::path(asked).filename().string());
    } else if (camerasOfItsModel == 1) {
        names.push_back(camera.deviceName());
    }
    return names;
}

}  // namespace

std::vector<std::string> devicesToOpen(const std::vector<std::string>& given, bool all, std::string& error)
{
    if (!all) {
        return given.empty() ? std::vector<std::string>{std::string()} : given;
    }
    const DeviceList list = reachableDevices();
    error = list.libraryError;
    std::vector<std::string> found;
    for (const DeviceEntry& entry : list.devices) {
        found.push_back(entry.uri);
    }
    return found;
}

std::optional<std::vector<CameraPose>> posesIn(const std::string& file, std::ostream& console)
{
    if (file.empty() || !std::filesystem::exists(file)) {
        return std::vector<CameraPose>{};
    }
    ExtrinsicsRead read = readExtrinsicsFile(file);
    if (!read.error.empty()) {
        printError(console, message::cannotReadExtrinsics(file, read.error));
        return std::nullopt;
    }
    return std::move(read.poses);
}

std::vector<std::optional<cv::Affine3d>> placesOf(const std::vector<AskedCamera>& cameras,
                                                  const std::vector<CameraPose>& poses,
                                                  const std::string& extrinsicsFile, std::ostream& console)
{
    const auto ofItsModel = [&](const DepthCamera& camera) {
        return static_cast<int>(std::count_if(cameras.begin(), cameras.end(), [&](const AskedCamera& other) {
            return other.camera->deviceName() == camera.deviceName();
        }));
    };
    const auto poseFor = [&](const AskedCamera& started) {
        return poseOf(poses, namesOf(started.asked, *started.camera, ofItsModel(*started.camera)));
    };
    const cv::Affine3d firstPose =
        cameras.empty() ? cv::Affine3d::Identity() : poseFor(cameras.front()).value_or(cv::Affine3d::Identity());
    std::vector<std::optional<cv::Affine3d>> places;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        std::optional<cv::Affine3d> pose = poseFor(cameras[i]);
        if (pose) {
            pose = firstPose.inv() * *pose;
        } else if (i > 0 && !extrinsicsFile.empty()) {
            printLine(console, message::noPoseFor(cameras[i].asked, extrinsicsFile));
        }
        places.push_back(pose);
    }
    return places;
}
