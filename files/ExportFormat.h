#pragma once

#include <optional>
#include <string>

// The layouts an export writes a source's frames in.
enum class ExportFormat {
    images,  // Open3D's: depth/000000.png, color/000000.jpg, camera_intrinsic.json
    tum,     // the TUM RGB-D benchmark's: rgb/, depth/ by timestamp, rgb.txt, depth.txt, associations.txt
    pcd,     // PCL's binary PCD, organised
    ply,     // the cloud files of --save-ply
};

struct ExportOptions {
    ExportFormat format = ExportFormat::images;
    bool pcdInMetres = true;  // false: the depth's own unit, as the cloud files have it
};

inline const char* exportFormatName(ExportFormat format)
{
    switch (format) {
    case ExportFormat::images:
        return "images";
    case ExportFormat::tum:
        return "tum";
    case ExportFormat::pcd:
        return "pcd";
    case ExportFormat::ply:
        return "ply";
    }
    return "images";
}

inline std::optional<ExportFormat> exportFormatNamed(const std::string& name)
{
    for (const ExportFormat format : {ExportFormat::images, ExportFormat::tum, ExportFormat::pcd, ExportFormat::ply}) {
        if (name == exportFormatName(format)) {
            return format;
        }
    }
    return std::nullopt;
}
