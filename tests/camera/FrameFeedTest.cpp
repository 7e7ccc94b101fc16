// The frame feed over the real library and the virtual camera: the worker hands over the newest
// frame and counts the ones it passed over, stops while the camera is quiet, and leaves the
// camera to be read on where it stopped.
#include "FrameFeed.h"
#include "CameraChild.h"
#include "SceneFrames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

const Environment smallScene{{"VIRTUALCAM_DEPTH_SIZE", "160x120"}};

// The frame's cloud is its own depth through the camera's converter, point for point.
bool cloudIsOfItsDepth(const ReadyFrame& frame, const DepthCamera& camera)
{
    if (frame.cloud.cloud.size() != frame.depth.size() || frame.cloud.color.size() != frame.depth.size()) {
        return false;
    }
    for (int row = 0; row < frame.depth.rows; row += 7) {
        for (int column = 0; column < frame.depth.cols; column += 7) {
            const auto depth = frame.depth.at<std::uint16_t>(row, column);
            const cv::Point3f world =
                camera.convertDepthToWorld(static_cast<float>(column), static_cast<float>(row), depth);
            const cv::Vec3f point = frame.cloud.cloud.at<cv::Vec3f>(row, column);
            if (depth != 0 && (point[0] != world.x || point[1] != world.y || point[2] != world.z)) {
                return false;
            }
        }
    }
    return true;
}

TEST(FrameFeed, WorkerHandsOverTheNewestFrameAndCountsThoseNotTaken)
{
    const ChildRun run = runInChild(smallScene, [](Facts& facts, const std::string&) {
        DepthCamera camera;
        camera.start();
        FrameFeed feed(camera);
        feed.start();
        const auto first = feed.take(5000);
        // Not taken for a while: the frames made meanwhile replace one another in the mailbox.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long readBefore = feed.depthFramesRead();
        const auto newest = feed.take(0);
        const long passedOver = feed.passedOver();
        feed.stop();
        facts["first"] = first ? std::to_string(sceneFrameOf(first->depth)) : "none";
        facts["newest"] = newest ? std::to_string(sceneFrameOf(newest->depth)) : "none";
        facts["read before"] = std::to_string(readBefore);
        facts["passed over"] = std::to_string(passedOver);
        facts["cloud of its depth"] = newest && cloudIsOfItsDepth(*newest, camera) ? "yes" : "no";
        facts["taken after stop"] = feed.take(0) ? "yes" : "no";
        camera.close();
    });
    ASSERT_TRUE(run.finished()) << run.outcome << run.output;
    ASSERT_NE(run.facts.at("newest"), "none");
    ASSERT_NE(run.facts.at("first"), "none");
    EXPECT_GT(std::stoi(run.facts.at("newest")), std::stoi(run.facts.at("first")) + 5);
    // Every depth frame read after the first that was taken, but the newest and one the worker
    // may have read but not yet made into a frame (under load), was passed over.
    EXPECT_GE(std::stol(run.facts.at("passed over")), std::stol(run.facts.at("read before")) - 3);
    EXPECT_GE(std::stol(run.facts.at("passed over")), 5);
    EXPECT_EQ(run.facts.at("cloud of its depth"), "yes");
    EXPECT_EQ(run.facts.at("taken after stop"), "no");
}

TEST(FrameFeed, StopsWhileTheCameraSendsNothing)
{
    Environment settings = smallScene;
    settings.emplace_back("VIRTUALCAM_FRAMES", "3");
    const ChildRun run = runInChild(settings, [](Facts& facts, const std::string&) {
        DepthCamera camera;
        camera.start();
        FrameFeed feed(camera);
        feed.start();
        for (int attempt = 0; attempt < 50 && feed.depthFramesRead() < 3; ++attempt) {
            feed.take(100);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the worker waits on a quiet camera
        // No frame ever comes: a stop that waited for one would hang the child past its limit.
        feed.stop();
        facts["read"] = std::to_string(feed.depthFramesRead());
        facts["running"] = feed.running() ? "yes" : "no";
        camera.close();
    });
    ASSERT_TRUE(run.finished()) << run.outcome << run.output;
    EXPECT_EQ(run.facts.at("read"), "3");
    EXPECT_EQ(run.facts.at("running"), "no");
}

TEST(FrameFeed, CameraIsReadOnWhereTheWorkerStopped)
{
    const ChildRun run = runInChild(smallScene, [](Facts& facts, const std::string&) {
        DepthCamera camera;
        camera.start();
        FrameFeed feed(camera);
        feed.start();
        const auto taken = feed.take(5000);
        feed.stop();
        const auto read = readPatiently([&] { return feed.read(DepthCamera::frameWaitTimeoutMs); });
        facts["taken"] = taken ? std::to_string(sceneFrameOf(taken->depth)) : "none";
        facts["read"] = read ? std::to_string(sceneFrameOf(read->depth)) : "none";
        facts["read cloud of its depth"] = read && cloudIsOfItsDepth(*read, camera) ? "yes" : "no";
        camera.close();
    });
    ASSERT_TRUE(run.finished()) << run.outcome << run.output;
    ASSERT_NE(run.facts.at("taken"), "none");
    ASSERT_NE(run.facts.at("read"), "none");
    EXPECT_GT(std::stoi(run.facts.at("read")), std::stoi(run.facts.at("taken")));
    EXPECT_EQ(run.facts.at("read cloud of its depth"), "yes");
}

}  // namespace
