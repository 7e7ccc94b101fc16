// The frame report a viewer writes when it ends, with --frame-report.
#include "ViewerRun.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Runs the viewer with a report file asked for, ends it with a key and reads back what it wrote.
// Each report line is a name, a space and a value; the renderer's value is kept as text and the
// others become whole numbers, looked up by name in the tests. The report can be read only after
// the viewer has exited, so each test waits for that first. The last test gives a path that cannot
// be written and checks the console and the exit code instead.
struct FrameReport {
    std::map<std::string, long> figures;
    std::string renderer;
};

FrameReport reportIn(const std::filesystem::path& file)
{
    FrameReport report;
    for (const std::string& line : readLines(file.string())) {
        // Without a space, find gives npos and npos + 1 wraps to 0, so the whole line would reach
        // std::stol, which throws when the text does not begin with a number.
        const auto space = line.find(' ');
        const std::string name = line.substr(0, space);
        if (name == "renderer") {
            report.renderer = line.substr(space + 1);
        } else {
            report.figures[name] = std::stol(line.substr(space + 1));
        }
    }
    return report;
}

TEST(FrameReport, TellsTheFramesSentShownAndTheirAge)
{
    TemporaryFolder folder;
    const auto report = folder.path() / "frames.txt";
    WindowedRun run = startViewerWindow({}, {}, 30s, {"--frame-report", report.string()});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    // Past the first ten frames shown, which the report leaves out, even on a slow machine.
    std::this_thread::sleep_for(5s);
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 0) << run.process->out();
    const FrameReport written = reportIn(report);
    const auto& figures = written.figures;
    // Five names are looked up below, and at() throws for a missing one, so together with this
    // count the report holds exactly those five.
    ASSERT_EQ(figures.size(), 5u);
    // Software OpenGL (Xvfb's Mesa) draws with the viewer's own point renderer.
    EXPECT_EQ(written.renderer, "points");
    EXPECT_GT(figures.at("frames-shown"), 0);
    EXPECT_GE(figures.at("frames-delivered"), figures.at("frames-shown"));
    // With 150 frames delivered and 140 shown, the report must say 10 were not shown.
    EXPECT_EQ(figures.at("frames-not-shown"), figures.at("frames-delivered") - figures.at("frames-shown"));
    EXPECT_GE(figures.at("age-ms-max"), figures.at("age-ms-median"));
}

TEST(FrameReport, NamesTheRendererAskedFor)
{
    for (const std::string renderer : {"vtk", "points"}) {
        // A new folder for each renderer, so the second run's report cannot be mistaken for the
        // first's.
        TemporaryFolder folder;
        const auto report = folder.path() / "frames.txt";
        WindowedRun run = startViewerWindow({}, {}, 30s, {"--frame-report", report.string(), "--renderer", renderer});
        ASSERT_WINDOW(run);
        ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn by " << renderer;
        sendKey(*run.window, "q");
        ASSERT_TRUE(run.process->waitForExit(10s));
        EXPECT_EQ(run.process->exitCode(), 0) << run.process->out();
        EXPECT_EQ(reportIn(report).renderer, renderer);
    }
}

TEST(FrameReport, ThatCannotBeWrittenIsSaidAndTheExitCodeSaysSo)
{
    TemporaryFolder folder;
    // The folder "absent" is not created, so the report file cannot be opened.
    const auto report = folder.path() / "absent" / "frames.txt";
    WindowedRun run = startViewerWindow({}, {}, 30s, {"--frame-report", report.string()});
    ASSERT_WINDOW(run);
    ASSERT_FALSE(waitForCloud(*run.window).empty()) << "no cloud drawn";
    sendKey(*run.window, "q");
    ASSERT_TRUE(run.process->waitForExit(10s));
    EXPECT_EQ(run.process->exitCode(), 1);
    EXPECT_EQ(run.process->out(),
              "Depth VideoMode: 640 x 480 @ 30 FPS, Unit is 1mm\nERROR: Cannot write the frame report to "
                  + report.string() + "\n\n");
}

}  // namespace
