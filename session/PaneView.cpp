#include "PaneView.h"

#include "MeasuringText.h"
#include "PointCloud.h"

PaneView::PaneView(SessionView& view, const FrameSource& source, PaneLayout layout)
    : view_(view), source_(source), layout_(layout)
{
}

void PaneView::nextLayout()
{
    layout_ = layout_ == PaneLayout::cloudOnly         ? PaneLayout::cloudWithImages
              : layout_ == PaneLayout::cloudWithImages ? PaneLayout::imagesOnly
                                                       : PaneLayout::cloudOnly;
}

void PaneView::show(const ShownFrame& frame, const ViewSettings& settings)
{
    if (layout_ == PaneLayout::cloudOnly || frame.empty()) {
        view_.showPanes(layout_, {});
        return;
    }
    PaneImages images;
    images.depth = depthColorsOfCloud(frame.cloud().cloud, source_.depthMillimetresPerUnit(), settings.colorMap,
                                      colorSpanOf(settings.range));
    images.second = frame.pixels().color;
    view_.showPanes(layout_, images);
}

void PaneView::showPointerValue(const ShownFrame& frame)
{
    std::string text;
    const auto pointed = layout_ == PaneLayout::cloudOnly || frame.empty() ? std::nullopt : view_.pointerPane();
    if (pointed) {
        const cv::Point pixel = pointed->pixel;
        const cv::Mat& cloud = frame.cloud().cloud;
        const FramePixels& pixels = frame.pixels();
        const auto inside = [&](const cv::Mat& image) { return cv::Rect(cv::Point(), image.size()).contains(pixel); };
        if (pointed->pane == PaneKind::depth && inside(cloud)) {
            const cv::Vec3f point = cloud.at<cv::Vec3f>(pixel);
            text = hasDepth(point)
                       ? message::depthUnderPointer(pixel, cv::Vec3d(point) * source_.depthMillimetresPerUnit())
                       : message::noDepthUnderPointer(pixel);
        } else if (pointed->pane == PaneKind::second && !pixels.infrared.empty() && inside(pixels.infrared)) {
            text = message::infraredUnderPointer(pixel, pixels.infrared.at<std::uint16_t>(pixel));
        } else if (pointed->pane == PaneKind::second && inside(pixels.color)) {
            const cv::Vec3b bgr = pixels.color.at<cv::Vec3b>(pixel);
            text = message::colorUnderPointer(pixel, cv::Vec3b(bgr[2], bgr[1], bgr[0]));
        }
    }
    if (text != readout_) {
        view_.showReadout(Readout::pointerValue, text);
        readout_ = text;
    }
}
