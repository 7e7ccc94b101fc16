/*
 * Turns a source's frame into the scan's input, working out the decimation from the two widths.
 */
#include "ScanInput.h"

#include <algorithm>

ScanFrame scanFrameOf(const CloudFrame& frame, const SourceFacts& facts, std::uint64_t timestampUs)
{
    ScanFrame scanFrame;
    const cv::Mat& cloud = frame.cloud;
    if (facts.millimetresPerUnit == 1.0) {
        // Shares the source frame's pixels instead of copying them.
        scanFrame.cloud = cloud;
    } else {
        cloud.convertTo(scanFrame.cloud, CV_32FC3, facts.millimetresPerUnit);
    }
    scanFrame.color = frame.color;
    // A source 1280 wide with a cloud 640 wide gives 2.
    const int decimation = cloud.cols > 0 ? std::max(1, facts.width / cloud.cols) : 1;
    scanFrame.intrinsics =
        intrinsicsOf(cv::Size(facts.width, facts.height), facts.hfov, facts.vfov, decimation, cloud.size());
    scanFrame.timestampUs = timestampUs;
    return scanFrame;
}
