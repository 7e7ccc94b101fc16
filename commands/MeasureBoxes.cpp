/*
 * Measures the object at one depth pixel frame by frame, by giving convertFrames a writer that
 * prints instead of creating files. Each write() prints one line and adds a found box to a running
 * spread; finish() then turns the totals into a summary line or a fault. A frame without a box is
 * no fault by itself, so only the end decides whether the run failed.
 */
#include "MeasureBoxes.h"

#include "BoxMeasurement.h"
#include "Console.h"
#include "MeasuringText.h"

#include <iostream>

namespace {

// Each frame's box said as it is measured.
class BoxReport : public FrameWriter {
public:
    BoxReport(const SourceFacts& facts, cv::Point pixel, std::ostream& out) : facts_(facts), pixel_(pixel), out_(out) {}

    std::optional<FileFault> write(const ConvertedFrame& frame) override
    {
        // The pixel is given in the source's depth resolution and scaled to the cloud's: with a
        // width of 640 and a cloud of 320 columns, x = 321 becomes 321 * 320 / 640 = 160, rounded
        // down.
        const cv::Mat& cloud = frame.cloud.cloud;
        // A decimated cloud has a point per block of pixels.
        const cv::Point pixel =
            facts_.width > 0 && cloud.cols != facts_.width
                ? cv::Point(pixel_.x * cloud.cols / facts_.width, pixel_.y * cloud.rows / facts_.height)
                : pixel_;
        const double scale = facts_.millimetresPerUnit;
        const BoxFinding found = measureBox(cloud, pixel, cv::Vec3d(0, 0, 0), scale);
        ++frames_;
        const std::string prefix = message::boxFrame(frame.position + 1);
        if (!found.box) {
            problem_ = found.problem;
            printLine(out_, prefix + message::noBox(found.problem));
            // Returning a fault here would stop the conversion at the first frame without a box.
            return std::nullopt;
        }
        const OrientedBox box = figuresIn(*found.box, scale);
        spread_.add(box);
        printLine(out_, prefix + message::box(box));
        return std::nullopt;
    }

    std::optional<FileFault> finish() override
    {
        // A second call prints nothing and returns no fault, even when the first returned one.
        if (finished_) {
            return std::nullopt;
        }
        finished_ = true;
        // Without a frame the conversion failed, and said why.
        if (spread_.frames() == 0 && frames_ > 0) {
            // Left empty because faultLine() ignores it and builds its line from frames_ and
            // problem_.
            return FileFault{};
        }
        if (frames_ == 0) {
            return std::nullopt;
        }
        printLine(out_, message::boxSummary(spread_, frames_));
        return std::nullopt;
    }

    std::string faultLine(const FileFault&) const override { return message::noBoxInAnyFrame(frames_, problem_); }
    std::string summary(int) const override { return {}; }
    std::string lastFile() const override { return {}; }

private:
    SourceFacts facts_;
    cv::Point pixel_;
    std::ostream& out_;
    BoxSpread spread_;  // in millimetres
    int frames_ = 0;
    BoxProblem problem_ = BoxProblem::none;  // of the last frame without a box
    bool finished_ = false;
};

}  // namespace

int measureBoxes(const ConversionRequest& request, cv::Point pixel)
{
    return convertFrames(request, [pixel](const std::string&, const SourceFacts& facts, const ViewSettings&) {
        return std::make_unique<BoxReport>(facts, pixel, std::cout);
    });
}
