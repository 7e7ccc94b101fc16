#pragma once

#include <opencv2/core.hpp>

#include <vtkPolyDataAlgorithm.h>

// The cloud's points that have depth, with their colours, as VTK polydata of one vertex each,
// made only when the pipeline asks for it: VTK's scene exporters read a cloud this way.
class CloudPolyData final : public vtkPolyDataAlgorithm {
public:
    static CloudPolyData* New();
    vtkTypeMacro(CloudPolyData, vtkPolyDataAlgorithm)

    // `cloud`: CV_32FC3, NaN where there is no point; `colors`: its blue-green-red image. Both
    // are kept as they are, not copied.
    void setCloud(const cv::Mat& cloud, const cv::Mat& colors);

protected:
    CloudPolyData();
    int RequestData(vtkInformation* request, vtkInformationVector** inputs, vtkInformationVector* output) override;

private:
    cv::Mat cloud_;
    cv::Mat colors_;
};
