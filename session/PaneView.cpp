/*
 * Builds the depth and second images shown beside the cloud, and words what lies under the pointer
 * on them. show() makes one pair of images for each row, and showPointerValue() finds the row
 * again by the pointed pane's row number, so both need the rows in the same order. The values are
 * read from the frame itself, not from the coloured panes.
 */
#include "PaneView.h"

#include "MeasuringText.h"
#include "PointCloud.h"
#include "RigText.h"

PaneView::PaneView(SessionView& view, PaneLayout layout) : view_(view), layout_(layout) {}

void PaneView::nextLayout()
{
    layout_ = layout_ == PaneLayout::cloudOnly         ? PaneLayout::cloudWithImages
              : layout_ == PaneLayout::cloudWithImages ? PaneLayout::imagesOnly
                                                       : PaneLayout::cloudOnly;
}

void PaneView::show(const std::vector<PaneRow>& rows, const ViewSettings& settings)
{
    std::vector<PaneImages> images;
    if (layout_ != PaneLayout::cloudOnly) {
        for (const PaneRow& row : rows) {
            PaneImages pair;
            if (!row.frame->empty()) {
                pair.depth = depthColorsOfCloud(row.frame->cloud().cloud, row.millimetresPerUnit, settings.colorMap,
                                                colorSpanOf(settings.range));
                pair.second = row.frame->pixels().color;
            }
            // A row without a frame still adds an empty pair, so that the rows after it keep their
            // numbers.
            images.push_back(pair);
        }
    }
    view_.showPanes(layout_, images);
}

void PaneView::showPointerValue(const std::vector<PaneRow>& rows)
{
    std::string text;
    const auto pointed = layout_ == PaneLayout::cloudOnly ? std::nullopt : view_.pointerPane();
    if (pointed && pointed->row < rows.size() && !rows[pointed->row].frame->empty()) {
        text = valueUnder(*pointed, rows[pointed->row]);
    }
    // The empty text counts as a change too, so a pointer that leaves the panes takes the old
    // value away, once.
    if (text != readout_) {
        view_.showReadout(Readout::pointerValue, text);
        readout_ = text;
    }
}

std::string PaneView::valueUnder(const PanePixel& pointed, const PaneRow& row) const
{
    const cv::Point pixel = pointed.pixel;
    const cv::Mat& cloud = row.frame->cloud().cloud;
    const FramePixels& pixels = row.frame->pixels();
    const auto inside = [&](const cv::Mat& image) { return cv::Rect(cv::Point(), image.size()).contains(pixel); };
    std::string text;
    if (pointed.pane == PaneKind::depth && inside(cloud)) {
        const cv::Vec3f point = cloud.at<cv::Vec3f>(pixel);
        text = hasDepth(point) ? message::depthUnderPointer(pixel, cv::Vec3d(point) * row.millimetresPerUnit)
                               : message::noDepthUnderPointer(pixel);
    } else if (pointed.pane == PaneKind::second && !pixels.infrared.empty() && inside(pixels.infrared)) {
        // When a frame holds both images at this pixel, the infrared value is told rather than the
        // colour.
        text = message::infraredUnderPointer(pixel, pixels.infrared.at<std::uint16_t>(pixel));
    } else if (pointed.pane == PaneKind::second && inside(pixels.color)) {
        const cv::Vec3b bgr = pixels.color.at<cv::Vec3b>(pixel);
        // The pixel is stored as blue, green, red; the message gets it as red, green, blue.
        text = message::colorUnderPointer(pixel, cv::Vec3b(bgr[2], bgr[1], bgr[0]));
    }
    return text.empty() || row.name.empty() ? text : message::cameraPrefix(row.name) + text;
}
