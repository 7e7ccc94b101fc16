/*
 * Lets a run started as a child end with its own code before GoogleTest starts.
 */
#include "CameraChild.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (const int code = runStartupChildIfAsked(argc, argv); code >= 0) {
        return code;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
