/*
 * Goes through the environment; the last argument, 0, keeps a value already set.
 */
#include "RasteriserThreads.h"

#include <cstdlib>

void useTwoRasteriserThreads()
{
    setenv("LP_NUM_THREADS", "2", 0);
}
