/*
 * Supplies the writers for convertFrames, which runs the whole conversion.
 */
#include "ExportFrames.h"

#include "ExportWriters.h"

int exportFrames(const ConversionRequest& request, const ExportOptions& options)
{
    // Capturing options by reference holds because convertFrames makes its writers before it
    // returns.
    return convertFrames(request,
                         [&options](const std::string& folder, const SourceFacts& facts, const ViewSettings& settings) {
                             return makeExportWriter(options, folder, facts, settings);
                         });
}
