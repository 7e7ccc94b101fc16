/*
 * With DCV_TSAN defined, switches off OpenCV's threading for the whole process.
 */
#include "SanitizedLoops.h"

#include <opencv2/core/utility.hpp>

void keepParallelLoopsOnTheirThreadForTheSanitizer()
{
#ifdef DCV_TSAN
    cv::setNumThreads(0);
#endif
}
