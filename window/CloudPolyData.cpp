/*
 * Turns an organised cloud into VTK polydata when the pipeline runs. setCloud() only stores the
 * two images and marks the object changed; RequestData() then walks them and builds points,
 * vertices and colours afresh.
 */
#include "CloudPolyData.h"

#include <vtkCellArray.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>

vtkStandardNewMacro(CloudPolyData);

CloudPolyData::CloudPolyData()
{
    // A source: the base class expects one input by default, and the pipeline would ask for a
    // connection.
    SetNumberOfInputPorts(0);
}

void CloudPolyData::setCloud(const cv::Mat& cloud, const cv::Mat& colors)
{
    cloud_ = cloud;
    colors_ = colors;
    // Raises the modification time, without which the next update would reuse the old output.
    Modified();
}

int CloudPolyData::RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector* output)
{
    vtkPolyData* polyData = vtkPolyData::GetData(output);
    vtkNew<vtkPoints> points;
    points->SetDataTypeToFloat();
    vtkNew<vtkUnsignedCharArray> rgb;
    rgb->SetName("Colors");
    rgb->SetNumberOfComponents(3);
    vtkNew<vtkCellArray> vertices;
    for (int row = 0; row < cloud_.rows; ++row) {
        const cv::Vec3f* cloudRow = cloud_.ptr<cv::Vec3f>(row);
        const cv::Vec3b* colorRow = colors_.empty() ? nullptr : colors_.ptr<cv::Vec3b>(row);
        for (int column = 0; column < cloud_.cols; ++column) {
            const cv::Vec3f& p = cloudRow[column];
            // Skipped before anything is inserted, so point, vertex and colour keep the same
            // index: if the first pixel is NaN, the second becomes point 0 with colour 0.
            if (std::isnan(p[2])) {
                continue;
            }
            const vtkIdType id = points->InsertNextPoint(p[0], p[1], p[2]);
            vertices->InsertNextCell(1, &id);
            const cv::Vec3b bgr = colorRow != nullptr ? colorRow[column] : cv::Vec3b(255, 255, 255);
            const unsigned char color[3] = {bgr[2], bgr[1], bgr[0]};
            rgb->InsertNextTypedTuple(color);
        }
    }
    polyData->SetPoints(points);
    polyData->SetVerts(vertices);
    polyData->GetPointData()->SetScalars(rgb);
    return 1;
}
