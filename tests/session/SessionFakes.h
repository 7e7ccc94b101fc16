#pragma once

// A scripted frame source and a view that writes down what it was asked to show, for the tests
// of the viewing session and its parts: no camera library, no window, no waiting.
#include "FrameSource.h"
#include "SessionView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

constexpr int width = 4;
constexpr int height = 3;
constexpr int depthBase = 1000;  // frame n's depth is depthBase + n everywhere

// Frames numbered from 1 in the order they are read; each depth pixel of frame n measures
// depthBase + n and the converter keeps that as z, so a cloud tells which frame it was made of.
class ScriptedSource final : public FrameSource {
public:
    bool playback = false;
    bool color = true;
    bool infrared = false;           // infrared in colour's place: pixel (u, v) of frame n is 100 n + 10 v + u
    bool sending = true;             // false: reads find nothing, as of a quiet camera
    bool lost = false;               // what the device callbacks would have said
    bool cameBack = false;           // the same, once
    bool reopens = true;             // whether reopening works
    bool seeks = true;               // whether a recording can move (never while recording)
    std::string recordError;         // what startRecording gives
    int faultAfterFrames = 1 << 30;  // from this many recorded frames on, the recording has `fault`
    std::optional<RecordingFault> fault;
    std::vector<std::string> log;  // what the session asked for besides reads

    int depthRead = 0;
    int colorRead = 0;
    int infraredRead = 0;
    int depthModes = 1;                           // how many the camera offers
    SettingChange changes = SettingChange::done;  // what each change of a setting comes to

    bool isPlayback() const override { return playback; }
    bool colorEnabled() const override { return color; }
    double depthMillimetresPerUnit() const override { return 1.0; }

    std::optional<FrameImage> readDepth(int) override
    {
        if (!sending || gone_) {
            return std::nullopt;
        }
        ++depthRead;
        recordedFrames_ += recording_ ? 1 : 0;
        depth_ = cv::Mat(height, width, CV_16UC1, cv::Scalar(depthBase + depthRead));
        return FrameImage{depth_, static_cast<std::uint64_t>(depthRead), depthRead, playback ? depthRead - 1 : -1};
    }
    std::optional<FrameImage> readColor(int) override
    {
        if (!sending || gone_) {
            return std::nullopt;
        }
        ++colorRead;
        color_ = cv::Mat(height, width, CV_8UC3, cv::Scalar(colorRead, 0, 0));
        return FrameImage{color_, static_cast<std::uint64_t>(colorRead)};
    }
    bool infraredEnabled() const override { return infrared; }
    std::optional<FrameImage> readInfrared(int) override
    {
        if (!infrared || !sending || gone_) {
            return std::nullopt;
        }
        ++infraredRead;
        infrared_ = cv::Mat(height, width, CV_16UC1);
        for (int v = 0; v < height; ++v) {
            for (int u = 0; u < width; ++u) {
                infrared_.at<std::uint16_t>(v, u) = static_cast<std::uint16_t>(100 * infraredRead + 10 * v + u);
            }
        }
        return FrameImage{infrared_, static_cast<std::uint64_t>(infraredRead)};
    }
    // As the camera's: a released device has no converter, and gives zeros.
    cv::Point3f convertDepthToWorld(float x, float y, float z) const override
    {
        return gone_ ? cv::Point3f() : cv::Point3f(x, y, z);
    }

    float playbackSpeed() const override { return speed_; }
    // A recording's next frame is the one after `place`, as numbered from 1.
    bool seek(int place) override
    {
        if (!playback || !seeks || recording_) {
            return false;
        }
        log.push_back("seek " + std::to_string(place));
        depthRead = place;
        return true;
    }
    bool setPlaybackSpeed(float speed) override
    {
        log.push_back("speed " + std::to_string(speed));
        speed_ = speed;
        return true;
    }

    std::string startRecording(const std::string& path) override
    {
        log.push_back("record " + std::filesystem::path(path).extension().string());
        recording_ = recordError.empty();
        recordedFrames_ = 0;
        return recordError;
    }
    FinishedRecording stopRecording() override
    {
        log.push_back("stop recording");
        recording_ = false;
        return {recordedFrames_, true};
    }
    bool recording() const override { return recording_; }
    std::optional<RecordingFault> recordingFault() override
    {
        return recording_ && recordedFrames_ >= faultAfterFrames ? fault : std::nullopt;
    }

    bool mirroring() const override { return mirrored_; }
    SettingChange setMirroring(bool on) override
    {
        log.push_back(std::string("mirroring ") + (on ? "on" : "off"));
        mirrored_ = changes == SettingChange::done && !playback ? on : mirrored_;
        return playback ? SettingChange::unsupported : changes;
    }
    bool offersRegistrationChange() const override { return !playback; }
    SettingChange setRegistration(bool on) override
    {
        log.push_back(std::string("registration ") + (on ? "on" : "off"));
        color = changes == SettingChange::done ? on : color;
        return changes;
    }
    bool offersOtherDepthModes() const override { return !playback && depthModes > 1; }
    SettingChange nextDepthMode() override
    {
        log.push_back("next depth mode");
        return changes;
    }
    VideoMode depthMode() const override { return {width, height, 60, PixelFormat::depth1mm}; }
    FieldOfView depthFieldOfView() const override { return {1.0, 0.75}; }

    bool deviceLost() const override { return lost; }
    bool deviceCameBack() override { return std::exchange(cameBack, false); }
    void releaseDevice() override
    {
        log.push_back("release");
        gone_ = true;
        recording_ = false;
    }
    bool reopen() override
    {
        log.push_back("reopen");
        if (reopens) {
            gone_ = false;
            lost = false;
        }
        return reopens;
    }

private:
    cv::Mat depth_;
    cv::Mat color_;
    cv::Mat infrared_;
    float speed_ = 1.0f;
    bool recording_ = false;
    int recordedFrames_ = 0;
    bool gone_ = false;
    bool mirrored_ = false;
};

// What the session asked the window for: "frame n" for a cloud made of frame n ("frame none" for
// one without a point, as a scene of several cameras shows while its first is gone), the status
// lines, their clearing; stopped when the test says so.
class RecordingView final : public SessionView {
public:
    std::vector<std::string> log;
    std::vector<PlacedCloud> otherClouds;  // as last shown
    bool stopped = false;

    void present(const cv::Mat& cloudImage, const cv::Mat& colorImage) override
    {
        EXPECT_EQ(cloudImage.size(), colorImage.size());
        const float z = cloudImage.at<cv::Vec3f>(0, 0)[2];
        log.push_back(std::isnan(z) ? "frame none" : "frame " + std::to_string(static_cast<int>(z) - depthBase));
    }
    void handleEvents(int) override { ++events; }
    void showStatus(const std::string& text) override { log.push_back("status " + text); }
    void clearStatus() override { log.push_back("clear"); }
    void showOtherClouds(const std::vector<PlacedCloud>& clouds) override { otherClouds = clouds; }
    void showOverlay(const ViewOverlay& overlay) override
    {
        log.push_back("overlay " + overlay.line + (overlay.bar ? " with bar" : ""));
    }
    bool wasStopped() const override { return stopped; }
    void showNotice(const std::string& text) override { log.push_back("notice " + text); }
    void showPosition(const std::string& text) override { log.push_back("position " + text); }
    void showCameraModel(cv::Vec2d fov, cv::Size size) override
    {
        log.push_back("camera " + std::to_string(size.width) + "x" + std::to_string(size.height) + " "
                      + std::to_string(fov[0]));
    }
    std::optional<LineOfSight> takeClick() override { return std::exchange(click, std::nullopt); }
    void showFromCamera(bool on) override { log.push_back(on ? "from camera" : "as turned"); }
    void placeEye(const cv::Affine3d& camera, cv::Vec2d) override
    {
        log.push_back("eye at x " + std::to_string(static_cast<int>(camera.translation()[0])));
    }
    void showTimeline(double played) override { log.push_back("timeline " + std::to_string(played)); }
    std::optional<double> takeTimelinePick() override { return std::exchange(timelinePick, std::nullopt); }
    std::optional<LineOfSight> pointerSight() const override { return pointer; }
    void showMarks(const MeasurementMarks& marks) override
    {
        log.push_back("marks " + std::to_string(marks.points.size()) + (marks.region ? " and a region" : ""));
    }
    void showReadout(Readout readout, const std::string& text) override { readouts[readout] = text; }
    void showScanModel(const std::shared_ptr<const ScanMesh>& mesh, const cv::Matx44d& toScene) override
    {
        scanModel = mesh;
        scanModelPlace = toScene;
        ++scanModelsShown;
    }
    void showScanPath(const std::vector<cv::Vec3d>& path) override { scanPath = path; }
    void togglePanel() override { log.push_back("panel"); }
    void showPanelFacts(const PanelFacts& facts) override { panelFacts = facts; }
    std::optional<DepthRange> takeRangeChange() override { return std::exchange(rangeChange, std::nullopt); }
    void showBox(const std::optional<BoxMarks>& box) override
    {
        log.push_back(box ? "box " + box->sides[0] + " by " + box->sides[1] + " by " + box->sides[2] : "no box");
    }
    std::string rendererName() const override { return "points"; }
    void showPanes(PaneLayout layout, const std::vector<PaneImages>& rows) override
    {
        panes = layout;
        paneRows = rows;
        paneImages = rows.empty() ? PaneImages{} : rows.front();
    }
    std::optional<PanePixel> pointerPane() const override { return pointerOnPane; }
    void showSelectedCamera(std::size_t camera) override { log.push_back("selected " + std::to_string(camera)); }
    std::optional<PanePixel> takePaneClick() override { return std::exchange(paneClick, std::nullopt); }

    PaneLayout panes = PaneLayout::cloudOnly;
    std::optional<DepthRange> rangeChange;
    PanelFacts panelFacts;
    PaneImages paneImages;  // of the first row
    std::vector<PaneImages> paneRows;
    std::optional<PanePixel> pointerOnPane;
    std::optional<PanePixel> paneClick;  // taken at the next turn
    std::optional<LineOfSight> click;    // taken at the next turn
    std::optional<double> timelinePick;  // taken at the next turn
    std::optional<LineOfSight> pointer;  // where the pointer is
    std::map<Readout, std::string> readouts;
    std::shared_ptr<const ScanMesh> scanModel;
    cv::Matx44d scanModelPlace = cv::Matx44d::eye();
    int scanModelsShown = 0;
    std::vector<cv::Vec3d> scanPath;

    int events = 0;
};

// What the session fixtures share.

// `n` turns of the session, each of which must leave it running.
template <typename Session>
void turnsOf(Session& session, int n)
{
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(session.turn());
    }
}

// The console's lines, without their ends; `withEmpty`: the empty ones too.
inline std::vector<std::string> linesOf(const std::ostringstream& console, bool withEmpty = true)
{
    std::vector<std::string> lines;
    std::istringstream in(console.str());
    for (std::string line; std::getline(in, line);) {
        if (withEmpty || !line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// What the view was asked for, of the entries that start with `prefix`, without it.
inline std::vector<std::string> loggedAfter(const RecordingView& view, const std::string& prefix)
{
    std::vector<std::string> entries;
    for (const auto& entry : view.log) {
        if (entry.rfind(prefix, 0) == 0) {
            entries.push_back(entry.substr(prefix.size()));
        }
    }
    return entries;
}
