#include "ExportWriters.h"

#include "CloudFile.h"
#include "DepthScale.h"
#include "FileCommandText.h"
#include "ImageFile.h"
#include "Intrinsics.h"
#include "ListFile.h"
#include "PcdFile.h"

#include <opencv2/core/utility.hpp>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The lists are saved whole at most this often while frames come, and always at the end.
constexpr std::chrono::seconds listSavingPeriod{1};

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

std::string made(const fs::path& folder)
{
    std::error_code code;
    fs::create_directories(folder, code);
    return code ? code.message() : std::string();
}

// The files of one frame, as frames.csv names them.
struct FrameFiles {
    std::string file;
    std::string colorFile;
};

// What every format shares: frames.csv and the other lists, saved now and then and at the end.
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
        if (auto fault = writeFiles(frame, written_, files)) {
            return fault;
        }
        const bool colored = frame.colorTimestamp.has_value();
        frames_.add(files.file + "," + std::to_string(frame.depthIndex) + "," + std::to_string(frame.depthTimestamp)
                    + "," + files.colorFile + "," + (colored ? std::to_string(frame.colorIndex) : std::string()) + ","
                    + (colored ? std::to_string(*frame.colorTimestamp) : std::string()));
        ++written_;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastSaved_ >= listSavingPeriod) {
            lastSaved_ = now;
            return saveLists();
        }
        return std::nullopt;
    }

    std::optional<FileFault> finish() override { return saveLists(); }

    std::string summary(int written) const override
    {
        return message::exported(written, exportFormatName(format_), folder_.string());
    }

protected:
    // The frame's files, numbered from 0; their names into `files`.
    virtual std::optional<FileFault> writeFiles(const ConvertedFrame& frame, int number, FrameFiles& files) = 0;
    // frames.csv, and the format's own lists after it.
    virtual std::optional<FileFault> saveLists() { return saved(frames_); }

    static std::optional<FileFault> saved(ListFile& list)
    {
        if (std::string error = list.save(); !error.empty()) {
            return FileFault{list.path().string(), std::move(error)};
        }
        return std::nullopt;
    }
    // `image` as `name` in the folder; the fault when it cannot be.
    std::optional<FileFault> image(const std::string& name, const cv::Mat& image) const
    {
        const fs::path path = folder_ / name;
        if (std::string error = made(path.parent_path()); !error.empty()) {
            return FileFault{path.parent_path().string(), std::move(error)};
        }
        if (std::string error = writeImageFile(path, image); !error.empty()) {
            return FileFault{path.string(), std::move(error)};
        }
        return std::nullopt;
    }
    // camera_intrinsic.json of the frames' depth images, once.
    std::optional<FileFault> intrinsics(const ConvertedFrame& frame)
    {
        if (intrinsicsWritten_) {
            return std::nullopt;
        }
        const fs::path path = folder_ / "camera_intrinsic.json";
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
        return cloudComments(facts_, settings_, frame.depthTimestamp, frame.depthIndex);
    }

    const fs::path folder_;
    const SourceFacts facts_;
    const ViewSettings settings_;

private:
    ExportFormat format_;
    ListFile frames_;
    int written_ = 0;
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
        if (auto fault = image(files.file, depthInSteps(frame.depth, facts_.millimetresPerUnit, 1000.0))) {
            return fault;
        }
        if (!frame.color.empty()) {
            files.colorFile = "color/" + numbered(number, ".jpg");
            return image(files.colorFile, frame.color);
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
        const std::string depthTime = tumTime(frame.depthTimestamp);
        files.file = "depth/" + depthTime + ".png";
        if (auto fault = image(files.file, depthInSteps(frame.depth, facts_.millimetresPerUnit, 5000.0))) {
            return fault;
        }
        depth_.add(depthTime + " " + files.file);
        if (frame.color.empty()) {
            return std::nullopt;
        }
        const std::string colorTime = tumTime(*frame.colorTimestamp);
        files.colorFile = "rgb/" + colorTime + ".png";
        // A colour frame nearest to two depth frames is written once.
        if (colorTime != lastColorTime_) {
            if (auto fault = image(files.colorFile, frame.color)) {
                return fault;
            }
            rgb_.add(colorTime + " " + files.colorFile);
            lastColorTime_ = colorTime;
        }
        associations_.add(colorTime + " " + files.colorFile + " " + depthTime + " " + files.file);
        return std::nullopt;
    }

    std::optional<FileFault> saveLists() override
    {
        for (ListFile* list : {&rgb_, &depth_, &associations_}) {
            if (auto fault = saved(*list)) {
                return fault;
            }
        }
        return ListedExport::saveLists();
    }

private:
    static std::string listHeader(const std::string& what, const fs::path& folder)
    {
        return "# " + what + "\n# file: '" + folder.filename().string() + "'\n# timestamp filename\n";
    }

    ListFile rgb_;
    ListFile depth_;
    ListFile associations_;
    std::string lastColorTime_;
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
        const CloudWrite write = writeCloudPly(path.string(), frame.cloud.cloud, frame.cloud.color, comments(frame));
        if (!write.error.empty()) {
            return FileFault{path.string(), write.error};
        }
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
