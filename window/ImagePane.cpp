/*
 * Draws an image as a textured rectangle laid over the window, in window pixels. The constructor
 * builds the whole chain once: corners and texture coordinates form a polygon, a 2D mapper places
 * it, and an actor with the texture goes into the widget. Afterwards setImage() only rewrites the
 * pixels and place() only moves the corners, in either order, both through the objects kept in the
 * parts.
 */
#include "ImagePane.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/viz/widget_accessor.hpp>

#include <vtkCellArray.h>
#include <vtkCoordinate.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkTexture.h>
#include <vtkTexturedActor2D.h>

#include <utility>

struct ImagePane::Parts {
    vtkSmartPointer<vtkImageData> pixels = vtkSmartPointer<vtkImageData>::New();
    vtkSmartPointer<vtkPoints> corners = vtkSmartPointer<vtkPoints>::New();
};

// Defined here because the unique_ptr can only delete the parts where their type is complete.
ImagePane::~ImagePane() = default;

ImagePane::ImagePane() : parts_(std::make_unique<Parts>())
{
    vtkPoints* corners = parts_->corners;
    corners->SetNumberOfPoints(4);
    for (vtkIdType corner = 0; corner < 4; ++corner) {
        // With all corners in one spot the pane has no area, so nothing shows until place() is
        // called.
        corners->SetPoint(corner, 0.0, 0.0, 0.0);
    }
    // Lower-left, lower-right, upper-right, upper-left. The image's first row, its top, is the
    // texture's first (t = 0), so no row is flipped.
    auto textureCoordinates = vtkSmartPointer<vtkFloatArray>::New();
    textureCoordinates->SetNumberOfComponents(2);
    for (const auto& [s, t] : {std::pair{0.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}, {0.0, 0.0}}) {
        textureCoordinates->InsertNextTuple2(s, t);
    }
    auto quad = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ids[4] = {0, 1, 2, 3};
    quad->InsertNextCell(4, ids);
    auto polygon = vtkSmartPointer<vtkPolyData>::New();
    polygon->SetPoints(corners);
    polygon->SetPolys(quad);
    polygon->GetPointData()->SetTCoords(textureCoordinates);

    auto inPixels = vtkSmartPointer<vtkCoordinate>::New();
    // Corner coordinates are taken as window pixels, so the pane keeps its size and place when the
    // 3D view turns.
    inPixels->SetCoordinateSystemToDisplay();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper2D>::New();
    mapper->SetInputData(polygon);
    mapper->SetTransformCoordinate(inPixels);
    mapper->ScalarVisibilityOff();

    auto texture = vtkSmartPointer<vtkTexture>::New();
    texture->SetInputData(parts_->pixels);
    // Each pixel as it is, so that a pane shows where depth ends and no colour that is not there.
    texture->InterpolateOff();
    auto actor = vtkSmartPointer<vtkTexturedActor2D>::New();
    actor->SetMapper(mapper);
    actor->SetTexture(texture);
    cv::viz::WidgetAccessor::setProp(widget_, actor);
}

void ImagePane::setImage(const cv::Mat& bgr)
{
    CV_Assert(bgr.type() == CV_8UC3);
    vtkImageData* pixels = parts_->pixels;
    // Memory is allocated anew only when the size changes; images of the same size reuse it.
    if (bgr.size() != size_) {
        pixels->SetDimensions(bgr.cols, bgr.rows, 1);
        pixels->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
        size_ = bgr.size();
    }
    // A header over VTK's own memory. Its size and type already match what cvtColor produces, so
    // the conversion writes straight into the texture's pixels instead of allocating a new matrix.
    cv::Mat rgb(bgr.rows, bgr.cols, CV_8UC3, pixels->GetScalarPointer());
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    // The pixels were written past VTK's interface, so it must be told, or the texture would keep
    // the old picture.
    pixels->Modified();
}

void ImagePane::place(const cv::Rect& rect)
{
    const double left = rect.x;
    const double right = rect.x + rect.width;
    // The rectangle's y is its lower edge, as display coordinates count upwards: x 10, y 20, 320
    // by 240 spans from (10, 20) to (330, 260).
    const double bottom = rect.y;
    const double top = rect.y + rect.height;
    vtkPoints* corners = parts_->corners;
    corners->SetPoint(0, left, bottom, 0.0);
    corners->SetPoint(1, right, bottom, 0.0);
    corners->SetPoint(2, right, top, 0.0);
    corners->SetPoint(3, left, top, 0.0);
    // SetPoint does not raise the modification time itself, so the move is announced once after
    // all four corners.
    corners->Modified();
}
