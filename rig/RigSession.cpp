/*
 * Runs the scene of several cameras on the thread that calls turn. Each turn first acts on the
 * keys queued by press, then lets the recording and the alignment look at the cameras, and then
 * takes new frames until they pair up, a camera goes or comes, or the wait is over. A scene that
 * changed is presented with each cloud placed in the first camera's coordinates; otherwise only
 * the window's events are handled. The first member is special throughout: it sets the coordinates
 * and paces the recording.
 */
#include "RigSession.h"

#include "CameraPoses.h"
#include "CloudFile.h"
#include "CloudPlacement.h"
#include "Console.h"
#include "FileNames.h"
#include "Join.h"
#include "RigText.h"
#include "SafeFile.h"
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
// Turns without any frame (each waits up to frameWait for one) before the window is turned anyway.
constexpr int turnsBeforeEmptyWindow = 20;

// Blue-green-red: orange, sky blue, green, purple, then again.
const cv::Scalar ownColors[] = {{0, 140, 255}, {235, 170, 40}, {60, 190, 60}, {200, 70, 200}};

// The colours repeat after the fourth camera: camera 5 gets 5 % 4 = 1, sky blue, as camera 1 does.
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
      recording_(std::move(recording), console, options.folder),
      figures_(view, options.now),
      fromCamera_(options.fromCamera)
{
    // The members are told the settings here and again when a key changes them, so they start out
    // with what viewKeys_ holds.
    for (auto& member : members_) {
        member->setSettings(viewKeys_.settings());
    }
    if (fromCamera_) {
        view_.showFromCamera(true);
    }
}

RigSession::~RigSession()
{
    // Runs even when the owner has called finish already, so its steps must bear being repeated.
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
    // Must come before takeFrames: a member's turn releases a lost device, and the recording has
    // to be stopped while its streams are still there.
    recording_.follow(members_);
    alignment_.follow(members_);
    if (takeFrames()) {
        // The count grows only until a scene has been shown, as the left side then skips it. The
        // 21st empty turn is the first to handle events, about 2.1 s in when each waits its full
        // 100 ms.
        present();
    } else if (figures_.framesShown() > 0 || ++turnsWithoutFrame_ > turnsBeforeEmptyWindow) {
        // Before the first frame the window waits a while: viz lays out its first view from what
        // its first render shows, and an empty scene's view may leave the clouds behind the eye.
        view_.handleEvents(idleWaitMs);
    }
    const bool anyColor =
        std::any_of(members_.begin(), members_.end(), [](const auto& member) { return member->facts().colorCamera; });
    viewKeys_.showOverlay(figures_.framesShown() > 0, {anyColor && !ownColors_, std::nullopt, false});
    return !view_.wasStopped();
}

bool RigSession::takeFrames()
{
    const auto until = options_.now() + frameWait;
    bool wentOrCame = false;
    while (true) {
        for (std::size_t i = 0; i < members_.size(); ++i) {
            // A member's turn returns true for a loss but false for a camera that came back, so
            // gone is compared before and after to catch both.
            const bool wasGone = members_[i]->gone();
            if (members_[i]->turn()) {
                pairing_.noteNew(i, options_.now());
                if (i == 0) {
                    recording_.frameRecorded();
                }
            }
            wentOrCame = wentOrCame || wasGone != members_[i]->gone();
        }
        // Looked at only after each camera has had its turn, so one that went does not keep the
        // rest from being followed. The loop runs at least once, even when the time is already up.
        if (wentOrCame || pairing_.paired(members_, options_.now()) || options_.now() >= until) {
            break;
        }
        std::this_thread::sleep_for(lookAgain);
    }
    // Reached with neither when the wait ran out. What pairing_ has noted is then kept for the
    // next turn, and cleared only when a scene is to be shown.
    if (!wentOrCame && !pairing_.paired(members_, options_.now())) {
        return false;
    }
    pairing_.clear();
    return true;
}

void RigSession::finish()
{
    // The recording stops first, as ending it still works with the cameras whose feeds are ended
    // below.
    recording_.stop(members_);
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
        recording_.toggle(members_, viewKeys_.settings());
        break;
    case KeyAction::saveCloud:
        saveClouds(true);
        break;
    case KeyAction::saveFrame:
        saveClouds(false);
        break;
    case KeyAction::toggleFrameFigures:
        figures_.toggle();
        break;
    case KeyAction::toggleCameraView:
        fromCamera_ = !fromCamera_;
        view_.showFromCamera(fromCamera_);
        break;
    case KeyAction::toggleCameraColors:
        ownColors_ = !ownColors_;
        view_.showNotice(message::cameraColors(ownColors_));
        // Drawn at once from the frames held: with the cameras paused no new frame would come to
        // bring the new colours to the window.
        present();
        break;
    case KeyAction::alignCameras:
        // The same key cancels an alignment under way. A new one needs a frame of each camera, so
        // one that is gone or has sent nothing yet holds it back.
        if (alignment_.running()) {
            alignment_.cancel();
        } else if (std::any_of(members_.begin(), members_.end(), [](const auto& member) { return !member->frame(); })) {
            view_.showNotice(message::alignmentNeedsFrames());
        } else {
            alignment_.start(members_.size());
        }
        break;
    case KeyAction::writeExtrinsics: {
        std::vector<std::string> cameras;
        for (const auto& member : members_) {
            cameras.push_back(member->name());
        }
        writeCameraPoses(options_.extrinsicsFile.empty() ? options_.folder / "extrinsics.txt" : options_.extrinsicsFile,
                         members_, cameras, console_);
    } break;
    case KeyAction::nearCloser:
    case KeyAction::nearFarther:
    case KeyAction::farCloser:
    case KeyAction::farFarther:
    case KeyAction::nextColorMap:
    case KeyAction::switchColorSource:
    case KeyAction::toggleSmoothing:
    case KeyAction::nextDecimation:
    case KeyAction::toggleHoleFilling:
        if (viewKeys_.press(action, std::any_of(members_.begin(), members_.end(),
                                                [](const auto& member) { return member->facts().colorCamera; }))) {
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
    // The pose is in metres, while each camera has its own size of unit, so both the first
    // camera's and this one's go into the conversion.
    placed.pose =
        poseInUnits(member.pose(), members_.front()->facts().millimetresPerUnit, member.facts().millimetresPerUnit);
    placed.fov = cv::Vec2d(member.facts().hfov, member.facts().vfov);
    // Without a frame the cloud stays empty, and the callers rely on that: present puts a
    // placeholder in for the first camera, and saveClouds leaves the camera out.
    if (const auto& frame = member.frame()) {
        placed.cloud = frame->cloud.cloud;
        // A single colour fills an image of the cloud's own size, so there is still one colour for
        // each point.
        placed.colors =
            ownColors_ ? cv::Mat(frame->cloud.cloud.size(), CV_8UC3, ownColorOf(camera)) : frame->cloud.color;
    }
    return placed;
}

void RigSession::present()
{
    std::vector<PlacedCloud> others;
    for (std::size_t i = 1; i < members_.size(); ++i) {
        others.push_back(placedCloudOf(i));
    }
    PlacedCloud first = placedCloudOf(0);
    if (first.cloud.empty()) {
        // The first camera is gone: the others stay where they stand in its coordinates.
        first.cloud = cv::Mat(1, 1, CV_32FC3, cv::Scalar::all(std::numeric_limits<float>::quiet_NaN()));
        // Black and of the same one-pixel size as the NaN cloud, so cloud and colours still match.
        first.colors = cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(0));
    }
    view_.showOtherClouds(others);

    figures_.noteShown(members_);
    view_.present(first.cloud, first.colors);
}

void RigSession::saveClouds(bool oneFile)
{
    std::vector<cv::Mat> clouds;
    std::vector<cv::Mat> colors;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < members_.size(); ++i) {
        const PlacedCloud placed = placedCloudOf(i);
        // Cameras without a cloud are left out of all three lists together, so an index below
        // counts saved clouds, not cameras. With cameras 0 and 2 there, entry 1 is camera 2 in
        // each list.
        if (!placed.cloud.empty()) {
            // The points themselves are moved into the first camera's coordinates, so the saved
            // files line up without their poses.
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
    // Clouds and colours are stacked from lists in the same order, which keeps each point with its
    // own colour.
    if (oneFile) {
        save(freshName(options_.folder, timestampedFileName("cloud-", true, ".ply")).string(), stackedPixels(clouds),
             stackedPixels(colors));
        return;
    }
    // Taken once before the loop, so the files of one key press share their stamp however long the
    // writing takes.
    const std::string stamp = timestampedFileName("", true, "");
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        const std::string name = "cloud-" + stamp + "-" + fileNamePartOf(names[i]) + ".ply";
        save(freshName(options_.folder, name).string(), clouds[i], colors[i]);
    }
}
