// main() for test programs that drive real windows: a display is ensured before the tests run.
#include "XDisplay.h"

#include <gtest/gtest.h>

namespace {

// Only when tests run, not when they are merely listed at build time.
class DisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ensureDisplay(); }
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);
    return RUN_ALL_TESTS();
}
