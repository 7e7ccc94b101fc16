#include "FrameConverter.h"

#include "Console.h"
#include "FileCommandText.h"

#include <algorithm>

namespace {

// The frames a span of places holds in a source of `frames`, at most `limit` (0: none); for a
// span of times, all the source's frames, as no more can be told beforehand.
int expectedFrames(const FrameSpan& span, int limit, int frames)
{
    // An end given as a time is taken as the recording's own end, as far as places go.
    const bool fromPlace = span.from && span.from->kind == SpanPoint::Kind::frame;
    const bool toPlace = span.to && span.to->kind == SpanPoint::Kind::frame;
    const std::int64_t first = fromPlace ? span.from->value : 0;
    const std::int64_t last = std::min<std::int64_t>(toPlace ? span.to->value : frames - 1, frames - 1);
    const int count = static_cast<int>(std::max<std::int64_t>(0, last - first + 1));
    return limit > 0 ? std::min(count, limit) : count;
}

}  // namespace

FrameConverter::FrameConverter(DepthCamera& camera, FrameWriter& writer, ViewSettings settings, FrameSpan span,
                               int limit, int framesInSource, const ConversionConsole& console,
                               std::unordered_map<std::uint64_t, int> places)
    : camera_(camera),
      writer_(writer),
      out_(console.out),
      settings_(settings),
      span_(span),
      limit_(limit),
      expected_(expectedFrames(span, limit, framesInSource)),
      framesInSource_(framesInSource),
      progress_(expected_, console.err, console.progressInPlace),
      places_(std::move(places))
{
}

bool FrameConverter::beforeStart(int position, std::int64_t sinceFirst) const
{
    if (!span_.from) {
        return false;
    }
    return span_.from->kind == SpanPoint::Kind::frame ? position < span_.from->value : sinceFirst < span_.from->value;
}

bool FrameConverter::pastEnd(int position, std::int64_t sinceFirst) const
{
    if (!span_.to) {
        return false;
    }
    return span_.to->kind == SpanPoint::Kind::frame ? position > span_.to->value : sinceFirst > span_.to->value;
}

bool FrameConverter::write(const TimedImage& depth, const TimedImage* color)
{
    // The pairing may hand on two frames at once, the second past the limit.
    if (over_) {
        return true;
    }
    const auto recorded = places_.find(depth.timestamp);
    const int position = recorded != places_.end() && recorded->second > position_ ? recorded->second : position_;
    for (int passed = position_; passed < position; ++passed) {
        // Only those of the span are missed.
        const bool beforeSpan = span_.from && span_.from->kind == SpanPoint::Kind::frame && passed < span_.from->value;
        if (!beforeSpan) {
            printLine(out_, message::passedOver(passed + 1, framesInSource_));
        }
    }
    position_ = position + 1;
    if (!firstTimestamp_) {
        firstTimestamp_ = depth.timestamp;
    }
    const std::int64_t sinceFirst =
        depth.timestamp >= *firstTimestamp_ ? static_cast<std::int64_t>(depth.timestamp - *firstTimestamp_) : 0;
    if (pastEnd(position, sinceFirst)) {
        over_ = true;
        return true;
    }
    const bool before = beforeStart(position, sinceFirst);
    // Only smoothing carries from one frame into the next: without it a frame before the span is
    // not filtered at all.
    if (before && !settings_.temporal) {
        return true;
    }
    ConvertedFrame frame;
    frame.position = position;
    const double millimetresPerUnit = camera_.depthMillimetresPerUnit();
    frame.depth = filterDepth(depth.image, settings_, millimetresPerUnit, temporal_);
    if (before) {
        return true;
    }
    if (color != nullptr) {
        frame.color = color->image;
        fitColorToDepth(frame.color, frame.depth.size());
        frame.colorTimestamp = color->timestamp;
        frame.colorIndex = color->frameIndex;
    }
    if (writer_.needsCloud()) {
        frame.cloud = cloudFrameOfFilteredDepth(frame.depth, depth.image.size(), frame.color, millimetresPerUnit,
                                                camera_, settings_);
    }
    frame.depthTimestamp = depth.timestamp;
    frame.depthIndex = depth.frameIndex;
    frame.arrived = depth.arrived;
    if (const std::optional<FileFault> fault = writer_.write(frame)) {
        printError(out_, writer_.faultLine(*fault));
        return false;
    }
    progress_.show(++written_);
    over_ = limit_ > 0 && written_ >= limit_;
    return true;
}
