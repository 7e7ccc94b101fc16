/*
 * Recolours the shown frame by how much each pixel's depth varied, and shows the scale of those
 * colours in a readout, sent again only when its text changes.
 */
#include "NoiseColoring.h"

#include "MeasuringText.h"

namespace {

// The noise colouring follows each pixel's depth over this many frames shown.
constexpr int noiseFrames = 30;

}  // namespace

NoiseColoring::NoiseColoring(const FrameSource& source, SessionView& view)
    : source_(source), view_(view), deviation_(noiseFrames)
{
}

void NoiseColoring::toggle()
{
    // Each switch starts the history afresh, and forgetting the scale's text makes the next
    // recolor() send it again.
    deviation_.clear();
    scaleShown_.clear();
    if (state_ == State::camera) {
        state_ = State::noise;
        return;
    }
    state_ = State::camera;
    view_.showReadout(Readout::noiseScale, "");
}

void NoiseColoring::recolor(CloudFrame& shown, const cv::Mat& depth, bool fresh)
{
    if (state_ != State::noise || depth.size() != shown.cloud.size()) {
        return;
    }
    // A frame shown again is recoloured but not counted twice.
    if (fresh) {
        deviation_.add(depth);
    }
    const cv::Mat deviation = deviation_.deviation();
    const double top = deviationScaleTop(deviation);
    shown.color = colorFromDeviation(deviation, top);
    const std::string scale = message::noiseScale(top * source_.depthMillimetresPerUnit(), noiseFrames);
    if (scale != scaleShown_) {
        scaleShown_ = scale;
        view_.showReadout(Readout::noiseScale, scale);
    }
}
