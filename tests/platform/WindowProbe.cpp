// A bare viewer window for the window tests: a coloured cube of points, spun frame by frame
// until the user stops the viewer, as the real program does.
#include "WindowWorkaround.h"

#include <opencv2/viz.hpp>

#include <iostream>

int main()
{
    installWindowWorkaround();
    installWindowWorkaround();  // a second call must change nothing

    const int side = 24;
    cv::Mat points(side, side * side, CV_32FC3);
    cv::Mat colors(side, side * side, CV_8UC3);
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side * side; ++j) {
            const int k = j % side;
            const int l = j / side;
            points.at<cv::Vec3f>(i, j) = cv::Vec3f(static_cast<float>(i), static_cast<float>(k), static_cast<float>(l))
                                             / static_cast<float>(side - 1)
                                         - cv::Vec3f(0.5f, 0.5f, 0.5f);
            colors.at<cv::Vec3b>(i, j) =
                cv::Vec3b(static_cast<uchar>(i * 255 / (side - 1)), static_cast<uchar>(k * 255 / (side - 1)),
                          static_cast<uchar>(l * 255 / (side - 1)));
        }
    }
    cv::viz::WCloud cloud(points, colors);
    cloud.setRenderingProperty(cv::viz::POINT_SIZE, 3.0);

    cv::viz::Viz3d viewer("Window Probe");
    viewer.setWindowSize(cv::Size(640, 480));
    viewer.showWidget("cloud", cloud);
    long spins = 0;
    while (!viewer.wasStopped()) {
        viewer.spinOnce(1, true);
        // Well past the first spin, after which an unmended interactor has let the window go.
        if (++spins == 50) {
            std::cout << "spinning" << std::endl;
        }
    }
    return 0;
}
