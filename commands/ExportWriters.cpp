#include "ExportWriters.h"

#include "DepthScale.h"
#include "FileCommandText.h"
#include "ImageFile.h"
#include "Intrinsics.h"
#include "ListFile.h"
#include "PcdFile.h"
#include "SaveClouds.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The lists are saved whole at most this often while frames come (and always at the end), and
// less often as they grow, so that saving them costs the disk about the same however long the run.
constexpr std::chrono::seconds listSavingPeriod{1};
constexpr double listBytesPerSecond = 100e3;

std::string numbered(int number, const char* extension)
{
    return cv::format("%06d", number) + extension;
}

// Seconds with six decimals, as the TUM benchmark names its files: exact from the microseconds.
std::string tumTime(std::uint64_t microseconds)
{
    return cv::format("%llu.%06llu", static_cast<unsigned long long>(microseconds / 1000000),
                      static_cast<unsigned long long>(microseconds % 1000000));
}

// The files of one frame as frames.csv names them, and every file written for it.
struct FrameFiles {
    std::string file;
    std::string colorFile;
    std::vector<fs::path> written;
};

// What every format shares: frames.csv and the other lists, saved now and then and at the end.
// A frame's files are all there or none is, and the lists on the disk name only files that are.
class ListedExport : public FrameWriter {
public:
    ListedExport(fs::path folder, SourceFacts facts, ViewSettings settings, ExportFormat format)
        : folder_(std::move(folder)),
          facts_(std::move(facts)),
          settings_(settings),
          format_(format),
          frames_(folder_ / "frames.csv",
                  "file,depth_index,depth_timestamp_us,color_file,color_index,color_timestamp_us\n")
    {
    }

    std::optional<FileFault> write(const ConvertedFrame& frame) override
    {
        FrameFiles files;
        if (auto fault = writeFiles(frame, frame.position, files)) {
            removeAll(files.written);
            return fault;
        }
        const bool colored = frame.colorTimestamp.has_value();
        frames_.add(files.file + "," + std::to_string(frame.depthIndex) + "," + std::to_string(frame.depthTimestamp)
                    + "," + files.colorFile + "," + (colored ? std::to_string(frame.colorIndex) : std::string()) + ","
                    + (colored ? std::to_string(*frame.colorTimestamp) : std::string()));
        listFrame(frame, files);
        lastFile_ = files.file;
        unlisted_.insert(unlisted_.end(), files.written.begin(), files.written.end());
        const auto now = std::chrono::steady_clock::now();
        const std::chrono::duration<double> period = std::max<std::chrono::duration<double>>(
            listSavingPeriod, std::chrono::duration<double>(static_cast<double>(frames_.bytes()) / listBytesPerSecond));
        if (now - lastSaved_ >= period) {
            lastSaved_ = now;
            return saveLists();
        }
        return std::nullopt;
    }

    std::optional<FileFault> finish() override { return saveLists(); }
    std::string lastFile() const override { return lastFile_; }

    std::string summary(int written) const override
    {
        return message::exported(written, exportFormatName(format_), folder_.string());
    }

protected:
    // The frame's files, numbered by its place among the source's frames: their names, and each
    // file as it is written, into `files`.
    virtual std::optional<FileFault> writeFiles(const ConvertedFrame& frame, int number, FrameFiles& files) = 0;
    // The frame's lines in the format's own lists.
    virtual void listFrame(const ConvertedFrame&, const FrameFiles&) {}
    // The format's own lists, saved after frames.csv.
    virtual std::vector<ListFile*> ownLists() { return {}; }

    // `image` as `name` in the folder; the fault when it cannot be.
    std::optional<FileFault> image(const std::string& name, const cv::Mat& image, FrameFiles& files) const
    {
        const fs::path path = folder_ / name;
        if (std::string error = madeFolder(path.parent_path()); !error.empty()) {
            return FileFault{path.parent_path().string(), std::move(error)};
        }
        if (std::string error = writeImageFile(path, image); !error.empty()) {
            return FileFault{path.string(), std::move(error)};
        }
        files.written.push_back(path);
        return std::nullopt;
    }
    // The depth image in `stepsPerMetre` steps as `name`.
    std::optional<FileFault> depth(const std::string& name, const ConvertedFrame& frame, double stepsPerMetre,
                                   FrameFiles& files) const
    {
        return image(name, depthInSteps(frame.depth, facts_.millimetresPerUnit, stepsPerMetre), files);
    }
    // camera_intrinsic.json of the frames' depth images, once; none is made up for a source
    // without a field of view.
    std::optional<FileFault> intrinsics(const ConvertedFrame& frame)
    {
        if (intrinsicsWritten_) {
            return std::nullopt;
        }
        const fs::path path = folder_ / "camera_intrinsic.json";
        if (!isFieldOfViewAngle(facts_.hfov) || !isFieldOfViewAngle(facts_.vfov)) {
            return FileFault{path.string(), message::noFieldOfView()};
        }
        const PinholeIntrinsics pinhole = intrinsicsOf({facts_.width, facts_.height}, facts_.hfov, facts_.vfov,
                                                       settings_.decimation, frame.depth.size());
        if (std::string error = writeIntrinsicsFile(path, pinhole); !error.empty()) {
            return FileFault{path.string(), std::move(error)};
        }
        intrinsicsWritten_ = true;
        return std::nullopt;
    }
    std::vector<std::string> comments(const ConvertedFrame& frame) const
    {
        std::vector<std::string> lines = cloudComments(facts_, settings_, frame.depthTimestamp, frame.depthIndex);
        lines.insert(lines.end(), frame.comments.begin(), frame.comments.end());
        return lines;
    }

    const fs::path folder_;
    const SourceFacts facts_;
    const ViewSettings settings_;

private:
    // frames.csv first: a frame it cannot list is taken away again, from the disk and every list.
    std::optional<FileFault> saveLists()
    {
        if (std::string error = frames_.save(); !error.empty()) {
            removeAll(unlisted_);
            unlisted_.clear();
            frames_.dropUnsaved();
            for (ListFile* list : ownLists()) {
                list->dropUnsaved();
            }
            return FileFault{frames_.path().string(), std::move(error)};
        }
        unlisted_.clear();
        for (ListFile* list : ownLists()) {
            if (std::string error = list->save(); !error.empty()) {
                return FileFault{list->path().string(), std::move(error)};
            }
        }
        return std::nullopt;
    }

    static std::string madeFolder(const fs::path& folder)
    {
        std::error_code code;
        fs::create_directories(folder, code);
        return code ? code.message() : std::string();
    }

    static void removeAll(const std::vector<fs::path>& files)
    {
        std::error_code ignored;
        for (const fs::path& file : files) {
            fs::remove(file, ignored);
        }
    }

    ExportFormat format_;
    ListFile frames_;
    std::vector<fs::path> unlisted_;  // written since frames.csv was last saved
    std::string lastFile_;
    bool intrinsicsWritten_ = false;
    std::chrono::steady_clock::time_point lastSaved_ = std::chrono::steady_clock::now();
};

// Open3D's layout, as its reconstruction system and read_pinhole_camera_intrinsic read it.
class ImagesExport : public ListedExport {
public:
    using ListedExport::ListedExport;
    bool needsCloud() const override { return false; }

protected:
    std::optional<FileFault> writeFiles(const ConvertedFrame& frame, int number, FrameFiles& files) override
    {
        if (auto fault = intrinsics(frame)) {
            return fault;
        }
        files.file = "depth/" + numbered(number, ".png");
        if (auto fault = depth(files.file, frame, 1000.0, files)) {
            return fault;
        }
        if (!frame.color.empty()) {
            files.colorFile = "color/" + numbered(number, ".jpg");
            return image(files.colorFile, frame.color, files);
        }
        return std::nullopt;
    }
};

// The TUM RGB-D benchmark's layout: depth 5000 to the metre, files named by their time, each depth
// image associated with the colour image it was paired with.
class TumExport : public ListedExport {
public:
    TumExport(fs::path folder, SourceFacts facts, ViewSettings settings, ExportFormat format)
        : ListedExport(folder, std::move(facts), settings, format),
          rgb_(folder / "rgb.txt", listHeader("color images", folder)),
          depth_(folder / "depth.txt", listHeader("depth maps", folder)),
          associations_(folder / "associations.txt", "")
    {
    }
    bool needsCloud() const override { return false; }

protected:
    std::optional<FileFault> writeFiles(const ConvertedFrame& frame, int, FrameFiles& files) override
    {
        if (auto fault = intrinsics(frame)) {
            return fault;
        }
        files.file = "depth/" + tumTime(frame.depthTimestamp) + ".png";
        // Named by their time, two frames of one time would be one file.
        if (lastDepthTimestamp_ && frame.depthTimestamp <= *lastDepthTimestamp_) {
            return FileFault{(folder_ / files.file).string(), message::timestampNotAfter()};
        }
        if (auto fault = depth(files.file, frame, 5000.0, files)) {
            return fault;
        }
        if (frame.color.empty()) {
            return std::nullopt;
        }
        files.colorFile = "rgb/" + tumTime(*frame.colorTimestamp) + ".png";
        // A colour frame nearest to two depth frames is written once.
        if (files.colorFile != lastColorFile_) {
            return image(files.colorFile, frame.color, files);
        }
        return std::nullopt;
    }

    void listFrame(const ConvertedFrame& frame, const FrameFiles& files) override
    {
        lastDepthTimestamp_ = frame.depthTimestamp;
        const std::string depthTime = tumTime(frame.depthTimestamp);
        depth_.add(depthTime + " " + files.file);
        if (files.colorFile.empty()) {
            return;
        }
        const std::string colorTime = tumTime(*frame.colorTimestamp);
        if (files.colorFile != lastColorFile_) {
            rgb_.add(colorTime + " " + files.colorFile);
            lastColorFile_ = files.colorFile;
        }
        associations_.add(colorTime + " " + files.colorFile + " " + depthTime + " " + files.file);
    }

    std::vector<ListFile*> ownLists() override { return {&rgb_, &depth_, &associations_}; }

private:
    static std::string listHeader(const std::string& what, const fs::path& folder)
    {
        return "# " + what + "\n# file: '" + folder.filename().string() + "'\n# timestamp filename\n";
    }

    ListFile rgb_;
    ListFile depth_;
    ListFile associations_;
    std::optional<std::uint64_t> lastDepthTimestamp_;
    std::string lastColorFile_;
};

// PCL's organised binary PCD.
class PcdExport : public ListedExport {
public:
    PcdExport(fs::path folder, SourceFacts facts, ViewSettings settings, ExportFormat format, bool inMetres)
        : ListedExport(std::move(folder), std::move(facts), settings, format), inMetres_(inMetres)
    {
    }

protected:
    std::optional<FileFault> writeFiles(const ConvertedFrame& frame, int number, FrameFiles& files) override
    {
        files.file = numbered(number, ".pcd");
        std::vector<std::string> lines = comments(frame);
        lines.push_back(inMetres_ ? "xyz_unit: m" : "xyz_unit: depth_unit");
        const fs::path path = folder_ / files.file;
        const double scale = inMetres_ ? facts_.millimetresPerUnit / 1000.0 : 1.0;
        if (std::string error = writeCloudPcd(path, frame.cloud.cloud, frame.cloud.color, scale, lines);
            !error.empty()) {
            return FileFault{path.string(), std::move(error)};
        }
        files.written.push_back(path);
        return std::nullopt;
    }

private:
    bool inMetres_;
};

// The cloud files --save-ply writes.
class PlyExport : public ListedExport {
public:
    using ListedExport::ListedExport;

protected:
    std::optional<FileFault> writeFiles(const ConvertedFrame& frame, int number, FrameFiles& files) override
    {
        files.file = numbered(number, ".ply");
        const fs::path path = folder_ / files.file;
        if (auto fault = writeFrameCloud(path, frame, comments(frame))) {
            return fault;
        }
        files.written.push_back(path);
        return std::nullopt;
    }
};

}  // namespace

std::unique_ptr<FrameWriter> makeExportWriter(const ExportOptions& options, const std::string& folder,
                                              const SourceFacts& facts, const ViewSettings& settings)
{
    switch (options.format) {
    case ExportFormat::tum:
        return std::make_unique<TumExport>(folder, facts, settings, options.format);
    case ExportFormat::pcd:
        return std::make_unique<PcdExport>(folder, facts, settings, options.format, options.pcdInMetres);
    case ExportFormat::ply:
        return std::make_unique<PlyExport>(folder, facts, settings, options.format);
    case ExportFormat::images:
        break;
    }
    return std::make_unique<ImagesExport>(folder, facts, settings, options.format);
}
