#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tolm_commands/command_line.h"
#include "tolm_commands/depfile.h"
#include "foundation/image.h"

// tolm image info, tolm image convert and tolm folder pack.

namespace tolm {

// The values `image convert` puts into the engine image; unset ones keep what
// the input holds (a bitmap: id 0, flag 0, params 0, frame size 32 x 32, no
// frames).
struct ConvertOptions {
    std::optional<std::int32_t> id;
    std::optional<std::uint32_t> flag; // 0 to 7
    std::optional<std::array<std::int32_t, 4>> params;
    std::optional<std::array<std::uint32_t, 2>> frameSize; // 0 to 255 each
    bool replaceFrames = false;                            // frames given: they replace the input's
    std::vector<Frame> frames;                             // at most 64
};

// Fills options from the argument texts; false with the reason for wrong
// usage (a value out of range, not a number, an empty or repeated frame).
bool parseConvertOptions(const std::optional<std::string>& id,
                         const std::optional<std::string>& flag,
                         const std::optional<std::string>& params,
                         const std::optional<std::string>& frameSize,
                         const std::vector<std::string>& frames, ConvertOptions& options,
                         std::string& reason);

// Prints what a .bmp or .teif file holds. Exit code.
int imageInfo(const std::string& file);
void registerImageInfoCommand(CLI::App& image, Commands& commands);
// Writes input (.bmp or .teif) as a .teif file with the options applied, as
// the single-file image handler saves it. Exit code.
int imageConvert(const std::string& input, const std::string& output,
                 const ConvertOptions& options);
void registerImageConvertCommand(CLI::App& image, Commands& commands);
// Writes input (.teif or .bmp) as an RGBA PNG file, transparent pixels kept:
// frame frameNumber as the map view shows it, or without one the whole
// texture with every frame outlined in opaque green. Exit code.
int imageExport(const std::string& input, const std::string& output,
                const std::optional<std::int32_t>& frameNumber);
void registerImageExportCommand(CLI::App& image, Commands& commands);
// Loads the image folder teif/<folder> as folder mode does and writes every
// bitmap image on its grid as <base>.teif beside the bitmap. Exit code. With
// made, notes the files written and the folder's other files (all of them
// decide what is written where).
int folderPack(const ContentRoot& root, const std::string& folder, Dependencies* made = nullptr);
void registerFolderPackCommand(CLI::App& folder, Commands& commands);

} // namespace tolm
