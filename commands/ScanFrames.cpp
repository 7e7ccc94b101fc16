/*
 * Fuses the frames of a conversion into one scan and saves it as a mesh with a trajectory.
 * convertFrames drives a writer whose write() feeds each frame's cloud to the scan and reports
 * changes in tracking, while no file is written until finish(). The scan therefore stays in memory
 * for the whole run, and the counters gathered along the way decide what finish() reports.
 */
#include "ScanFrames.h"

#include "Console.h"
#include "Scan.h"
#include "ScanInput.h"
#include "ScanSaving.h"
#include "ScanText.h"

#include <filesystem>
#include <iostream>

namespace {

// Each frame tracked and fused as it comes; the scan saved once the frames end or stop.
class ScanWriter : public FrameWriter {
public:
    ScanWriter(const SourceFacts& facts, const ViewSettings& settings, std::string meshFile, double voxelMm,
               std::ostream& out)
        : facts_(facts),
          settings_(settings),
          meshFile_(std::move(meshFile)),
          scan_(volumeSettingsFor(voxelMm)),
          out_(out)
    {
    }

    std::optional<FileFault> write(const ConvertedFrame& frame) override
    {
        // Tested before read_ is counted: after this fault finish() still sees read_ at 0, so it
        // returns no second fault on top of the one already said.
        if (!isFieldOfViewAngle(facts_.hfov) || !isFieldOfViewAngle(facts_.vfov)) {
            return FileFault{meshFile_, message::scanWithoutFieldOfView()};
        }
        ++read_;
        // Taken before add(), which may change it; the comparison below needs both states to see
        // the moment tracking is lost.
        const bool wasLost = scan_.lost();
        const ScanStep step = scan_.add(scanFrameOf(frame.cloud, facts_, frame.depthTimestamp));
        // Counts each lost frame, whereas the line below is printed only on the change. If
        // tracking is lost at frame 10 and found at 13, lost_ grows by 3 but one loss is printed.
        if (step == ScanStep::lost) {
            ++lost_;
        }
        // Lost once the scan is (a blank view before anything was fused has lost nothing).
        if (scan_.lost() && !wasLost) {
            printLine(out_, message::trackingLost(frame.position + 1));
        } else if (step == ScanStep::found) {
            printLine(out_, message::trackingFound(frame.position + 1));
        }
        // Said once only; later frames are still handed to the scan.
        if (scan_.volume().full() && !saidFull_) {
            saidFull_ = true;
            printLine(out_, message::scanVolumeFull(scan_.volume().bytes()));
        }
        return std::nullopt;
    }

    std::optional<FileFault> finish() override
    {
        if (finished_) {
            return std::nullopt;
        }
        finished_ = true;
        // With nothing fused no mesh is saved. That is a fault only if frames were read.
        if (scan_.framesFused() == 0) {
            return read_ == 0 ? std::nullopt
                              : std::optional<FileFault>(FileFault{meshFile_, message::scanNothingFused(read_)});
        }
        const SavedScan saved = saveScan(scan_, meshFile_, settingsLines(facts_, settings_));
        if (!saved.error.empty()) {
            return FileFault{meshFile_, message::scanUnwritten(saved.error)};
        }
        printLine(out_, message::scanned(scan_.framesFused(), lost_, saved.mesh, saved.vertices, saved.triangles,
                                         saved.trajectory));
        return std::nullopt;
    }

    std::string faultLine(const FileFault& fault) const override { return fault.reason; }
    std::string summary(int) const override { return {}; }
    std::string lastFile() const override { return meshFile_; }

private:
    SourceFacts facts_;
    ViewSettings settings_;
    std::string meshFile_;
    Scan scan_;
    std::ostream& out_;
    int read_ = 0;
    int lost_ = 0;
    bool saidFull_ = false;
    bool finished_ = false;
};

}  // namespace

int scanFrames(const ConversionRequest& request, const std::string& meshFile, double voxelMm)
{
    const std::filesystem::path folder = std::filesystem::path(meshFile).parent_path();
    std::error_code failed;
    // A bare file name such as scan.ply has an empty parent path, and there is no folder to
    // create; `failed` then stays clear. Doing this first reports an unusable folder before any
    // frame is converted.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, failed);
    }
    if (failed) {
        printError(std::cout, message::scanUnwritten(meshFile + ": " + failed.message()));
        return 1;
    }
    // Captures by reference, so the writer must be made before this function returns; the writer
    // itself keeps its own copy of meshFile.
    return convertFrames(request, [&](const std::string&, const SourceFacts& facts, const ViewSettings& settings) {
        return std::make_unique<ScanWriter>(facts, settings, meshFile, voxelMm, std::cout);
    });
}
