#include "RigSession.h"

#include "CloudFile.h"
#include "CloudPlacement.h"
#include "Console.h"
#include "ExtrinsicsFile.h"
#include "FileNames.h"
#include "Join.h"
#include "RigText.h"
#include "SafeFile.h"
#include "SettingsFile.h"
#include "SessionText.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace {

// A turn waits this long, at most, for a frame of any camera, looking this often.
constexpr auto frameWait = std::chrono::milliseconds(100);
constexpr auto lookAgain = std::chrono::milliseconds(2);
// The window's events are waited for this long in a turn without a frame.
constexpr int idleWaitMs = 1;

// Blue-green-red: orange, sky blue, green, purple, then again.
const cv::Scalar ownColors[] = {{0, 140, 255}, {235, 170, 40}, {60, 190, 60}, {200, 70, 200}};

cv::Scalar ownColorOf(std::size_t camera)
{
    return ownColors[camera % std::size(ownColors)];
}

}  // namespace

RigSession::RigSession(std::vector<std::unique_ptr<RigMember>> members, std::unique_ptr<JointRecording> recording,
                       SessionView& view, std::ostream& console, const RigOptions& options)
    : members_(std::move(members)),
      view_(view),
      console_(console),
      options_(options),
      viewKeys_(view, options.settings, options.now),
      alignment_(view, console),
      recording_(std::move(recording)),
      fromCamera_(options.fromCamera)
{
    for (auto& member : members_) {
        member->setSettings(viewKeys_.settings());
    }
    if (fromCamera_) {
        view_.showFromCamera(true);
    }
}

RigSession::~RigSession()
{
    finish();
}

void RigSession::press(KeyAction action)
{
    pressed_.push_back(action);
}

bool RigSession::turn()
{
    while (!pressed_.empty()) {
        const KeyAction action = pressed_.front();
        pressed_.pop_front();
        act(action);
    }
    if (recording_ && recording_->recording()) {
        // Its streams go with a camera that goes; a full disk would lose what it holds.
        if (const auto fault = recording_->fault()) {
            stopRecording(fault);
        } else if (std::any_of(members_.begin(), members_.end(), [](const auto& member) { return member->deviceLost(); })) {
            printLine(console_, message::recordingEndsForLoss());
            stopRecording();
        }
    }
    alignment_.follow(members_);
    if (takeFrames()) {
        present();
    } else {
        view_.handleEvents(idleWaitMs);
    }
    const bool anyColor = std::any_of(members_.begin(), members_.end(),
                                      [](const auto& member) { return member->facts().colorCamera; });
    viewKeys_.showOverlay(framesShown_ > 0, {anyColor && !ownColors_, std::nullopt, false});
    return !view_.wasStopped();
}

bool RigSession::takeFrames()
{
    const auto until = options_.now() + frameWait;
    bool wentOrCame = false;
    while (true) {
        for (std::size_t i = 0; i < members_.size(); ++i) {
            const bool wasGone = members_[i]->gone();
            if (members_[i]->turn()) {
                if (newFrames_.empty()) {
                    firstNewAt_ = options_.now();
                }
                newFrames_.insert(i);
                if (i == 0 && recording_ && recording_->recording()) {
                    recording_->frameRecorded();
                }
            }
            wentOrCame = wentOrCame || wasGone != members_[i]->gone();
        }
        if (wentOrCame || paired() || options_.now() >= until) {
            break;
        }
        std::this_thread::sleep_for(lookAgain);
    }
    if (!wentOrCame && !paired()) {
        return false;
    }
    newFrames_.clear();
    return true;
}

// Every camera that sends has a new frame, or the first new one has waited a frame's time for
// the others: OpenNI2 syncs no devices, so frames are paired by their arrival.
bool RigSession::paired() const
{
    if (newFrames_.empty()) {
        return false;
    }
    bool all = true;
    int slowestFps = 0;
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (members_[i]->sending()) {
            all = all && newFrames_.count(i) > 0;
            const int fps = members_[i]->facts().fps;
            slowestFps = slowestFps == 0 || (fps > 0 && fps < slowestFps) ? fps : slowestFps;
        }
    }
    const auto frameTime = std::chrono::microseconds(1000000 / (slowestFps > 0 ? slowestFps : 30));
    return all || options_.now() - firstNewAt_ >= frameTime;
}

void RigSession::finish()
{
    if (recording_ && recording_->recording()) {
        stopRecording();
    }
    for (auto& member : members_) {
        member->finish();
    }
}

void RigSession::act(KeyAction action)
{
    switch (action) {
    case KeyAction::togglePause:
        for (auto& member : members_) {
            member->togglePause();
        }
        break;
    case KeyAction::toggleRecording:
        if (recording_ && recording_->recording()) {
            stopRecording();
        } else {
            startRecording();
        }
        break;
    case KeyAction::saveCloud:
        saveClouds(true);
        break;
    case KeyAction::saveFrame:
        saveClouds(false);
        break;
    case KeyAction::toggleFrameFigures:
        figuresShown_ = !figuresShown_;
        if (!figuresShown_) {
            view_.showReadout(Readout::frameFigures, {});
        }
        break;
    case KeyAction::toggleCameraView:
        fromCamera_ = !fromCamera_;
        view_.showFromCamera(fromCamera_);
        break;
    case KeyAction::toggleCameraColors:
        ownColors_ = !ownColors_;
        view_.showNotice(message::cameraColors(ownColors_));
        present();
        break;
    case KeyAction::alignCameras:
        if (alignment_.running()) {
            alignment_.cancel();
        } else if (std::any_of(members_.begin(), members_.end(), [](const auto& member) { return !member->frame(); })) {
            view_.showNotice(message::alignmentNeedsFrames());
        } else {
            alignment_.start(members_.size());
        }
        break;
    case KeyAction::writeExtrinsics:
    {
        std::vector<std::string> cameras;
        for (const auto& member : members_) {
            cameras.push_back(member->name());
        }
        writeExtrinsics(options_.extrinsicsFile.empty() ? options_.folder / "extrinsics.txt" : options_.extrinsicsFile,
                        cameras);
    }
        break;
    case KeyAction::nearCloser:
    case KeyAction::nearFarther:
    case KeyAction::farCloser:
    case KeyAction::farFarther:
    case KeyAction::nextColorMap:
    case KeyAction::switchColorSource:
    case KeyAction::toggleSmoothing:
    case KeyAction::nextDecimation:
    case KeyAction::toggleHoleFilling:
        if (viewKeys_.press(action, std::any_of(members_.begin(), members_.end(), [](const auto& member) {
                return member->facts().colorCamera;
            }))) {
            for (auto& member : members_) {
                member->setSettings(viewKeys_.settings());
            }
        }
        break;
    default:
        view_.showNotice(message::oneCameraOnly());
        break;
    }
}

PlacedCloud RigSession::placedCloudOf(std::size_t camera) const
{
    const RigMember& member = *members_[camera];
    PlacedCloud placed;
    placed.pose = poseInUnits(member.pose(), members_.front()->facts().millimetresPerUnit,
                              member.facts().millimetresPerUnit);
    placed.fov = cv::Vec2d(member.facts().hfov, member.facts().vfov);
    if (const auto& frame = member.frame()) {
        placed.cloud = frame->cloud.cloud;
        placed.colors =
            ownColors_ ? cv::Mat(frame->cloud.cloud.size(), CV_8UC3, ownColorOf(camera)) : frame->cloud.color;
    }
    return placed;
}

void RigSession::present()
{
    std::vector<PlacedCloud> others;
    std::vector<SessionClock::time_point> arrivals;
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (i > 0) {
            others.push_back(placedCloudOf(i));
        }
        if (const auto& frame = members_[i]->frame()) {
            arrivals.push_back(frame->arrivedAt);
        }
    }
    PlacedCloud first = placedCloudOf(0);
    if (first.cloud.empty()) {
        // The first camera is gone: the others stay where they stand in its coordinates.
        first.cloud = cv::Mat(1, 1, CV_32FC3, cv::Scalar::all(std::numeric_limits<float>::quiet_NaN()));
        first.colors = cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(0));
    }
    view_.showOtherClouds(others);

    const auto now = options_.now();
    shownAt_.push_back(now);
    while (shownAt_.front() < now - std::chrono::seconds(1)) {
        shownAt_.pop_front();
    }
    ++framesShown_;
    if (figuresShown_) {
        double apartMs = 0.0;
        if (!arrivals.empty()) {
            const auto [earliest, latest] = std::minmax_element(arrivals.begin(), arrivals.end());
            apartMs = std::chrono::duration<double, std::milli>(*latest - *earliest).count();
        }
        showFigures(apartMs);
    }
    view_.present(first.cloud, first.colors);
}

void RigSession::showFigures(double apartMs)
{
    std::vector<message::CameraRate> rates;
    for (const auto& member : members_) {
        rates.push_back({member->name(), member->rate(), member->gone()});
    }
    const double seconds =
        shownAt_.size() < 2 ? 0.0 : std::chrono::duration<double>(shownAt_.back() - shownAt_.front()).count();
    const double shownFps = seconds > 0.0 ? static_cast<double>(shownAt_.size() - 1) / seconds : 0.0;
    view_.showReadout(Readout::frameFigures, message::rigFigures(rates, apartMs, shownFps));
}

void RigSession::saveClouds(bool oneFile)
{
    std::vector<cv::Mat> clouds;
    std::vector<cv::Mat> colors;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < members_.size(); ++i) {
        const PlacedCloud placed = placedCloudOf(i);
        if (!placed.cloud.empty()) {
            clouds.push_back(placeCloud(placed.cloud, placed.pose));
            colors.push_back(placed.colors);
            names.push_back(members_[i]->name());
        }
    }
    if (clouds.empty()) {
        return;
    }
    const std::vector<std::string> comments{"cameras: " + join(names, ", "),
                                            "coordinates: " + members_.front()->name() + "'s"};
    const auto save = [&](const std::string& file, const cv::Mat& cloud, const cv::Mat& color) {
        const CloudWrite written = writeCloudPly(file, cloud, color, comments);
        if (written.error.empty()) {
            printLine(console_, message::saved(written.points, file));
        } else {
            printError(console_, message::cannotSave(file, written.error));
        }
    };
    if (oneFile) {
        save(freshName(options_.folder, timestampedFileName("cloud-", true, ".ply")).string(), stackedPixels(clouds),
             stackedPixels(colors));
        return;
    }
    const std::string stamp = timestampedFileName("", true, "");
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        const std::string name = "cloud-" + stamp + "-" + fileNamePartOf(names[i]) + ".ply";
        save(freshName(options_.folder, name).string(), clouds[i], colors[i]);
    }
}

void RigSession::writeExtrinsics(const std::filesystem::path& file, const std::vector<std::string>& cameras)
{
    std::vector<CameraPose> poses;
    for (std::size_t i = 0; i < members_.size(); ++i) {
        poses.push_back({cameras[i], members_[i]->pose()});
    }
    const std::vector<std::string> comments{"in the coordinates of " + members_.front()->name()};
    if (const int error = writeExtrinsicsFile(file, poses, comments)) {
        printError(console_, message::cannotWriteExtrinsics(file.string(), reasonOf(error)));
    } else {
        printLine(console_, message::extrinsicsWritten(file.string()));
    }
}

void RigSession::startRecording()
{
    const std::filesystem::path joint = freshName(options_.folder, timestampedFileName("recording-", false, ".oni"));
    if (!recording_) {
        printError(console_, message::cannotRecord(joint.string(), message::noJointRecording()));
        return;
    }
    for (const auto& member : members_) {
        if (member->gone()) {
            printError(console_, message::cannotRecord(joint.string(), message::cameraGone(member->name())));
            return;
        }
    }
    std::vector<std::string> files;
    std::vector<std::string> names;
    for (const auto& member : members_) {
        const std::string name = joint.stem().string() + "-" + fileNamePartOf(member->name()) + ".oni";
        files.push_back(freshName(options_.folder, name).string());
        names.push_back(std::filesystem::path(files.back()).filename().string());
    }
    // The recorder attaches to the streams, and finishing it restarts them.
    for (auto& member : members_) {
        member->stopFeed();
    }
    if (const std::string error = recording_->start(joint.string()); !error.empty()) {
        printError(console_, message::cannotRecord(joint.string(), error));
        return;
    }
    jointFile_ = joint.string();
    recordingFiles_ = files;
    for (std::size_t i = 0; i < members_.size(); ++i) {
        members_[i]->say(message::recordingTo(files[i]));
        // Only settings of the user's own go beside a recording, as with one camera.
        if (viewKeys_.settings() != ViewSettings{}) {
            const std::filesystem::path settingsFile = settingsFileOf(files[i]);
            const std::string error = writeSettingsFile(settingsFile, settingsLines(members_[i]->facts(), viewKeys_.settings()));
            if (!error.empty()) {
                members_[i]->sayError(message::cannotWriteSettings(settingsFile.string(), error));
            }
        }
    }
    // Played back together, the recordings stand where their cameras stood.
    std::filesystem::path extrinsics = joint;
    extrinsics.replace_extension(".extrinsics.txt");
    writeExtrinsics(extrinsics, names);
}

void RigSession::stopRecording(const std::optional<RecordingFault>& fault)
{
    for (auto& member : members_) {
        member->stopFeed();
    }
    const JointRecording::Finished finished = recording_->stop(recordingFiles_);
    for (std::size_t i = 0; i < members_.size() && i < finished.files.size(); ++i) {
        if (fault) {
            members_[i]->sayError(message::recordingStopped(*fault, finished.files[i], recordingFiles_[i]));
        } else {
            members_[i]->say(message::recorded(finished.files[i], recordingFiles_[i]));
        }
    }
    if (finished.splitError != 0) {
        printError(console_, message::cannotSplit(jointFile_, reasonOf(finished.splitError)));
    }
}
