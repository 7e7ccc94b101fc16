#pragma once

#include "ConvertFrames.h"
#include "FramePairing.h"
#include "Progress.h"

#include <cstdint>
#include <unordered_map>

// Each depth frame of a source, with its colour frame, made into the writer's frame and written
// when it is in the span, at most `limit` of them (0: no limit). With smoothing the frames before
// the span are filtered too, so that it carries over into the span as in the whole conversion.
class FrameConverter {
public:
    // Its fault lines go to `console.out`, its progress to `console.err`. `places`: of a
    // recording, the place among its depth frames of the frame recorded at each timestamp, so
    // that a frame the file player passes over (it cannot read it) keeps its number from the others.
    FrameConverter(DepthCamera& camera, FrameWriter& writer, ViewSettings settings, FrameSpan span, int limit,
                   int framesInSource, const ConversionConsole& console,
                   std::unordered_map<std::uint64_t, int> places = {});

    // False when the frame's files could not be written, after saying why.
    bool write(const TimedImage& depth, const TimedImage* color);
    // Past the span's end or the limit: no frame to come will be written.
    bool over() const { return over_; }
    int written() const { return written_; }
    // The place of the last depth frame taken; -1 before the first.
    int lastPlace() const { return position_ - 1; }
    // How many frames are to be written, as far as can be told beforehand.
    int expected() const { return expected_; }

private:
    bool beforeStart(int position, std::int64_t sinceFirst) const;
    bool pastEnd(int position, std::int64_t sinceFirst) const;

    DepthCamera& camera_;
    FrameWriter& writer_;
    std::ostream& out_;
    ViewSettings settings_;
    FrameSpan span_;
    int limit_;
    int expected_;
    int framesInSource_;
    TemporalState temporal_;
    Progress progress_;
    int position_ = 0;
    std::optional<std::uint64_t> firstTimestamp_;
    std::unordered_map<std::uint64_t, int> places_;
    int written_ = 0;
    bool over_ = false;
};
