#pragma once

#include <opencv2/core.hpp>
#include <opencv2/viz.hpp>

#include <memory>

// An image drawn into a rectangle of the window, over the cloud: a texture on a quad, so the
// graphics library scales it (nearest pixel), its pixels replaced in place each frame.
class ImagePane {
public:
    ImagePane();
    ~ImagePane();
    ImagePane(const ImagePane&) = delete;
    ImagePane& operator=(const ImagePane&) = delete;

    const cv::viz::Widget2D& widget() const { return widget_; }
    // Blue-green-red, 8 bits a channel.
    void setImage(const cv::Mat& bgr);
    // Window pixels from the lower-left corner.
    void place(const cv::Rect& rect);

private:
    // The texture's pixels and the quad's corners, in VTK's types, which only the window's code sees.
    struct Parts;
    cv::viz::Widget2D widget_;
    std::unique_ptr<Parts> parts_;
    cv::Size size_;
};
