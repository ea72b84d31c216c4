/*
 * Implements four image commands: info, convert, export (from .bmp/.teif to PNG) and folder pack.
 * Each register function adds a subcommand and binds its options to values held by a shared_ptr.
 * Lambdas capture that pointer, so the values outlive registration. It then pushes an entry of
 * command, optional check and run onto Commands. Where there is a check, it turns the option text
 * into typed values before run is called with the ContentRoot. Single files are read through
 * loadImageFile. Convert changes the loaded Image and encodes it, export copies pixels into a
 * PngPicture, and pack loads a palette folder into a TileMap and encodes the bitmaps that are on
 * cells.
 */
#include "tolm_commands/image_commands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include "foundation/byte_io.h"
#include "tolm_commands/command_support.h"
#include "foundation/content_root.h"
#include "foundation/image_files.h"
#include "tilemap/image_folders.h"
#include "tolm_commands/png_file.h"
#include "tolm_commands/progress.h"
#include "tilemap/tile_map.h"

namespace tolm {

namespace {

// The flag list of the image handlers' editor pane, index = flag.
constexpr const char* kFlagNames[] = {"Neutral flag", "Blockade flag",      "Brekable flag",
                                      "Enemy flag",   "Player flag",        "Item flag",
                                      "Used item",    "Interactable Object"};
// Matches the eight entries of kFlagNames; only flags below it are used as an index there.
constexpr std::uint32_t kFlagCount = 8;

// The extension of a path's file name, from its first dot (the engine's rule).
std::string fileExtension(const std::string& path) {
    // Example: "a/b.tar.bmp" gives ".tar.bmp", which is not accepted as a bitmap; a name without a
    // dot gives an empty string.
    const char* fileName = fileNamePart(path.c_str());
    const char* dot = std::strchr(fileName, '.');
    return dot == nullptr ? std::string() : std::string(dot);
}

// Reads an image file given by an ordinary path. On failure prints the error
// and returns false.
bool loadImageFile(Image& image, const std::string& path, const LoaderOptions& options) {
    const std::string extension = fileExtension(path);
    // The comparison is exact, so ".BMP" is refused.
    if (extension != ".bmp" && extension != ".teif") {
        printError(path, "not a .bmp or .teif file (the extension runs from the first dot of the "
                         "file name and is case-sensitive)");
        return false;
    }
    std::error_code error;
    // Tested before loading so that a missing file gets "no such file" rather than the loader's
    // reason. With the error_code overload, a failed test counts as missing and nothing is thrown.
    if (!std::filesystem::exists(path, error)) {
        printError(path, "no such file");
        return false;
    }
    const Result loaded = loadImage(image, path.c_str(), options);
    if (!loaded) {
        // Uses the loader's own reason when it has one; a missing file or an empty reason falls
        // back to "cannot be read".
        printError(path, loaded.isMissing() || loaded.reason().empty() ? "cannot be read"
                                                                       : loaded.reason());
        return false;
    }
    return true;
}

// Needs exactly two parts from splitList, each from 0 to 255. Example: "32,32" is accepted, while
// "256,1" or "32" is refused. size may be partly written when it fails.
bool parseSizePair(const std::string& text, std::array<std::uint32_t, 2>& size) {
    const std::vector<std::string> parts = splitList(text);
    if (parts.size() != 2)
        return false;
    for (std::size_t i = 0; i < 2; ++i) {
        std::int32_t value = 0;
        if (!parseInt32(parts[i], value) || value < 0 || value > 255)
            return false;
        size[i] = static_cast<std::uint32_t>(value);
    }
    return true;
}

} // namespace

// Parses each option that was given into options and leaves the others unset, so the input's own
// values stay. The first bad value sets reason and returns false, possibly leaving earlier fields
// filled.
bool parseConvertOptions(const std::optional<std::string>& id,
                         const std::optional<std::string>& flag,
                         const std::optional<std::string>& params,
                         const std::optional<std::string>& frameSize,
                         const std::vector<std::string>& frames, ConvertOptions& options,
                         std::string& reason) {
    if (id) {
        std::int32_t value = 0;
        if (!parseInt32(*id, value)) {
            reason = "--id: \"" + *id + "\" is not a whole number in the 32-bit range";
            return false;
        }
        options.id = value;
    }
    if (flag) {
        std::int32_t value = 0;
        // Flags run from 0 to kFlagCount - 1, the indexes of kFlagNames.
        if (!parseInt32(*flag, value) || value < 0 || value >= std::int32_t(kFlagCount)) {
            reason = "--flag: \"" + *flag + "\" is not a flag number from 0 to 7";
            return false;
        }
        options.flag = static_cast<std::uint32_t>(value);
    }
    if (params) {
        const std::vector<std::string> parts = splitList(*params);
        std::array<std::int32_t, 4> values{};
        // A wrong part count leaves good false, so the loop does not run.
        bool good = parts.size() == 4;
        for (std::size_t i = 0; good && i < 4; ++i)
            good = parseInt32(parts[i], values[i]);
        if (!good) {
            reason = "--params: \"" + *params + "\" is not four whole numbers A,B,C,D";
            return false;
        }
        options.params = values;
    }
    if (frameSize) {
        std::array<std::uint32_t, 2> size{};
        if (!parseSizePair(*frameSize, size)) {
            // The file keeps each in one byte.
            reason = "--frame-size: \"" + *frameSize + "\" is not W,H with each from 0 to 255";
            return false;
        }
        options.frameSize = size;
    }
    // Checked before any frame is parsed, so imageConvert can copy the frames into image.frames by
    // index.
    if (frames.size() > kMaxFrames) {
        reason = "--frame: " + std::to_string(frames.size()) +
                 " frames given, an image holds at most 64";
        return false;
    }
    // Duplicates are found by the parsed values, so "0.5" and "0.50" count as the same.
    std::set<std::array<double, 4>> seen;
    for (const std::string& text : frames) {
        const std::vector<std::string> parts = splitList(text);
        std::array<double, 4> values{};
        bool good = parts.size() == 4;
        for (std::size_t i = 0; good && i < 4; ++i)
            good = parseDouble(parts[i], values[i]);
        if (!good) {
            reason = "--frame: \"" + text + "\" is not four numbers L,B,R,T";
            return false;
        }
        // Frames are fractions of the texture: outside 0..1 they would sample
        // beyond the picture.
        for (double value : values)
            good = good && value >= 0.0 && value <= 1.0;
        if (!good) {
            reason = "--frame: \"" + text + "\" has a value outside 0 to 1";
            return false;
        }
        // The image handler's Add refuses empty and repeated rectangles.
        if (values[0] == values[2] || values[1] == values[3]) {
            reason = "--frame: \"" + text + "\" is an empty rectangle";
            return false;
        }
        if (!seen.insert(values).second) {
            reason = "--frame: \"" + text + "\" is given twice";
            return false;
        }
        // The L,B,R,T order maps onto left, bottom, right, top. left > right or bottom > top is
        // accepted, and export reads it as a mirrored or flipped frame.
        Frame frame;
        frame.left = values[0];
        frame.bottom = values[1];
        frame.right = values[2];
        frame.top = values[3];
        options.frames.push_back(frame);
    }
    // Only a --frame given at least once replaces the input's frames; with none, the loaded frames
    // stay.
    options.replaceFrames = !frames.empty();
    return true;
}

int imageInfo(const std::string& file) {
    // As folder mode reads it (the largest images, a bitmap's whole frame).
    Image image;
    if (!loadImageFile(image, file, kFolderImageHandlerLoading))
        return kExitBadInput;
    const bool bitmap = fileExtension(file) == ".bmp";

    // Counts pixels whose alpha byte is 0. Each pixel is 4 bytes with alpha at offset 3. With no
    // pixel buffer the count stays 0.
    std::uint64_t transparent = 0;
    if (const std::uint8_t* pixels = image.pixels) {
        // Multiplied in 64 bits so that large sizes do not overflow the count.
        const std::uint64_t count = std::uint64_t(image.pixelWidth) * image.pixelHeight;
        for (std::uint64_t i = 0; i < count; ++i)
            transparent += pixels[4 * i + 3] == 0;
    }
    std::printf("file: %s\n", file.c_str());
    std::printf("kind: %s\n", bitmap ? "24-bit bitmap" : "engine image");
    std::printf("pixel size: %u x %u\n", image.pixelWidth, image.pixelHeight);
    std::printf("transparent pixels: %llu\n", static_cast<unsigned long long>(transparent));
    std::printf("frame size: %u x %u\n", image.frameWidth, image.frameHeight);
    std::printf("id: %d\n", image.id);
    std::printf("flag: %u (%s)\n", image.flag,
                image.flag < kFlagCount ? kFlagNames[image.flag] : "not one of the eight flags");
    std::printf("params: %d, %d, %d, %d\n", image.params[0], image.params[1], image.params[2],
                image.params[3]);
    // A bitmap holds no frames; the loaders of the map editor and folder mode
    // add one covering the whole picture.
    const std::uint32_t frames = bitmap ? 0 : image.frameCount;
    std::printf("frames: %u\n", frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const Frame& f = image.frames[i];
        std::printf("frame %u: left %s, bottom %s, right %s, top %s\n", i,
                    formatDouble(f.left).c_str(), formatDouble(f.bottom).c_str(),
                    formatDouble(f.right).c_str(), formatDouble(f.top).c_str());
    }
    // Frees the loaded image; every path after a successful load releases it before returning.
    image.release();
    return kExitOk;
}

void registerImageInfoCommand(CLI::App& image, Commands& commands) {
    auto file = std::make_shared<std::string>();
    CLI::App* command = image.add_subcommand(
        "info",
        "Print what a .bmp or .teif file holds: sizes, id, flag, params, frame size, frames");
    command->add_option("FILE", *file, "The image file")->required();
    // No check step; the lambda's copy of the shared_ptr keeps the file string alive until the
    // command runs.
    commands.push_back({command, nullptr, [file](const ContentRoot&) { return imageInfo(*file); }});
}

int imageConvert(const std::string& input, const std::string& output,
                 const ConvertOptions& options) {
    // The single-file image handler: a bitmap brings no frames.
    Image image;
    if (!loadImageFile(image, input, kImageHandlerLoading))
        return kExitBadInput;
    // An engine image may be rewritten in place (new id, flag...); a bitmap
    // written over with engine image bytes would be lost.
    if (fileExtension(input) == ".bmp" && outputIsAnInput(output, {input})) {
        // Refuses a bitmap input that would also be the output, and writes nothing.
        image.release();
        return kExitBadInput;
    }
    // Only options that were given replace the loaded values.
    if (options.id)
        image.id = *options.id;
    if (options.flag)
        image.flag = *options.flag;
    if (options.params)
        for (int i = 0; i < 4; ++i)
            image.params[i] = (*options.params)[std::size_t(i)];
    if (options.frameSize) {
        image.frameWidth = (*options.frameSize)[0];
        image.frameHeight = (*options.frameSize)[1];
    }
    if (options.replaceFrames) {
        // parseConvertOptions has already limited the count to kMaxFrames, so the copy stays
        // within image.frames.
        image.frameCount = static_cast<std::uint32_t>(options.frames.size());
        for (std::size_t i = 0; i < options.frames.size(); ++i)
            image.frames[i] = options.frames[i];
    }

    std::vector<std::uint8_t> bytes;
    // reason starts as the encoder's reason; writeOutputFile is only called when encoding
    // succeeded and can replace reason with its own.
    const Result encoded = encodeImageFile(image, bytes);
    std::string reason = encoded.reason();
    const bool written = encoded && writeOutputFile(output, bytes, &reason);
    // Released before the error is printed, so the failure path does not leak the image.
    image.release();
    if (!written) {
        printError(output, "cannot be written: " + reason);
        return kExitBadInput;
    }
    return kExitOk;
}

// check runs parseConvertOptions before the run lambda, so imageConvert receives options that are
// already validated. A bad value ends in usageError instead of a file error.
void registerImageConvertCommand(CLI::App& image, Commands& commands) {
    struct Arguments {
        std::string input, output;
        std::optional<std::string> id, flag, params, frameSize;
        std::vector<std::string> frames;
        ConvertOptions options;
        std::optional<std::string> depfile;
    };
    auto arguments = std::make_shared<Arguments>();
    CLI::App* command = image.add_subcommand(
        "convert",
        "Write a bitmap (or .teif file) as an engine image file, as the image handler saves it");
    command->add_option("IN", arguments->input, "The input .bmp (or .teif) file")->required();
    command->add_option("OUT", arguments->output, "The .teif file to write")->required();
    command->add_option("--id", arguments->id, "Image id (default: the input's, 0 for a bitmap)")
        ->type_name("N");
    command
        ->add_option("--flag", arguments->flag,
                     "Flag 0 to 7 (default: the input's, 0 for a bitmap)")
        ->type_name("N");
    command
        ->add_option("--params", arguments->params,
                     "The four parameters (default: the input's, 0 for a bitmap)")
        ->type_name("A,B,C,D");
    command
        ->add_option("--frame-size", arguments->frameSize,
                     "Frame size, 0 to 255 each (default: the input's, 32,32 for a bitmap)")
        ->type_name("W,H");
    // Each --frame takes one value, so repeating the flag collects the frames in the order given.
    command
        ->add_option("--frame", arguments->frames,
                     "A frame in texture space (fractions 0 to 1), repeatable, in order; replaces "
                     "the input's frames "
                     "(a bitmap has none)")
        ->type_name("L,B,R,T")
        ->allow_extra_args(false);
    addDepfileOption(*command, arguments->depfile);
    auto check = [arguments] {
        std::string usage;
        if (!parseConvertOptions(arguments->id, arguments->flag, arguments->params,
                                 arguments->frameSize, arguments->frames, arguments->options,
                                 usage))
            return usageError(usage);
        return kExitOk;
    };
    commands.push_back({command, check, [arguments](const ContentRoot&) {
                            // The depfile names the output as what is made and the input as what
                            // it depends on.
                            return finishWithDepfile(
                                imageConvert(arguments->input, arguments->output,
                                             arguments->options),
                                arguments->depfile, {{arguments->output}, {arguments->input}});
                        }});
}

namespace {

// The pixels a frame covers: columns x0..x1 and rows y0..y1 counted from the
// bottom (texture space), and whether it shows them mirrored.
struct FrameRect {
    // Half-open ranges: columns x0 up to x1 - 1 and rows y0 up to y1 - 1.
    std::uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool mirrored = false, flipped = false;
    // True when the frame covers no whole column or no whole row.
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// Example: width 64 with left 0.25 and right 0.5 gives x0 16 and x1 32. With left 0.5 and right
// 0.25 the range is the same, but mirrored is true. Positions are rounded and clamped to 0..size.
FrameRect frameRect(const Frame& frame, std::uint32_t width, std::uint32_t height) {
    auto at = [](double fraction, std::uint32_t size) {
        const double value = std::round(fraction * size);
        return static_cast<std::uint32_t>(std::clamp(value, 0.0, double(size)));
    };
    FrameRect rect;
    rect.x0 = at(std::min(frame.left, frame.right), width);
    rect.x1 = at(std::max(frame.left, frame.right), width);
    rect.y0 = at(std::min(frame.bottom, frame.top), height);
    rect.y1 = at(std::max(frame.bottom, frame.top), height);
    rect.mirrored = frame.left > frame.right;
    rect.flipped = frame.bottom > frame.top;
    return rect;
}

} // namespace

int imageExport(const std::string& input, const std::string& output,
                const std::optional<std::int32_t>& frameNumber) {
    // A negative frame number is a usage error, found before the file is read.
    if (frameNumber && *frameNumber < 0) {
        std::fprintf(stderr, "tolm: usage: --frame: %d is not a frame number (0 or more)\n",
                     *frameNumber);
        return kExitUsage;
    }
    // Folder mode's reading: the largest images, pixels kept.
    Image image;
    if (!loadImageFile(image, input, kFolderImageHandlerLoading))
        return kExitBadInput;
    // A bitmap holds no frames (the loader's whole-texture frame is not one).
    const std::uint32_t frames = fileExtension(input) == ".bmp" ? 0 : image.frameCount;
    const std::uint32_t width = image.pixelWidth;
    const std::uint32_t height = image.pixelHeight;
    // Stored BGRA, bottom row first; a PNG is RGBA, top row first.
    auto pixel = [&](std::uint32_t x, std::uint32_t yFromBottom, std::uint8_t* out) {
        // Pixel (x, y) is at (y * width + x) * 4 in the buffer, rows counted from the bottom;
        // bytes 0 and 2 are swapped to turn BGRA into RGBA.
        const std::uint8_t* in = image.pixels + (std::size_t(yFromBottom) * width + x) * 4;
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = in[3];
    };
    PngPicture picture;
    picture.channels = 4;
    if (frameNumber) {
        const auto index = static_cast<std::uint32_t>(*frameNumber);
        // Unsigned comparison; the negative case was refused at the start.
        if (index >= frames) {
            printError(input, "has no frame " + std::to_string(index) + " (it has " +
                                  std::to_string(frames) + (frames == 1 ? " frame)" : " frames)"));
            image.release();
            return kExitBadInput;
        }
        const FrameRect rect = frameRect(image.frames[index], width, height);
        if (rect.empty()) {
            printError(input, "frame " + std::to_string(index) + " covers no pixel");
            image.release();
            return kExitBadInput;
        }
        picture.width = rect.x1 - rect.x0;
        picture.height = rect.y1 - rect.y0;
        picture.pixels.resize(std::size_t(picture.width) * picture.height * 4);
        for (std::uint32_t row = 0; row < picture.height; ++row)
            for (std::uint32_t column = 0; column < picture.width; ++column) {
                // The frame's top row is the texture's row y1 - 1 (row y0 when flipped).
                const std::uint32_t y = rect.flipped ? rect.y0 + row : rect.y1 - 1 - row;
                // When mirrored, PNG column 0 comes from the frame's rightmost column, x1 - 1.
                const std::uint32_t x = rect.mirrored ? rect.x1 - 1 - column : rect.x0 + column;
                pixel(x, y, &picture.pixels[(std::size_t(row) * picture.width + column) * 4]);
            }
    } else {
        picture.width = width;
        picture.height = height;
        picture.pixels.resize(std::size_t(width) * height * 4);
        // The whole texture, turned upright: PNG row 0 is the texture's top row, height - 1.
        for (std::uint32_t row = 0; row < height; ++row)
            for (std::uint32_t x = 0; x < width; ++x)
                pixel(x, height - 1 - row, &picture.pixels[(std::size_t(row) * width + x) * 4]);
        // Each frame outlined by an opaque green line on its edge pixels.
        for (std::uint32_t i = 0; i < frames; ++i) {
            const FrameRect rect = frameRect(image.frames[i], width, height);
            if (rect.empty())
                continue;
            // Changes a texture row into a PNG row, the same way as the upright copy above.
            auto mark = [&](std::uint32_t x, std::uint32_t yFromBottom) {
                std::uint8_t* out =
                    &picture.pixels[(std::size_t(height - 1 - yFromBottom) * width + x) * 4];
                out[0] = 0;
                out[1] = 255;
                out[2] = 0;
                out[3] = 255;
            };
            // The bottom and top edges. A frame one pixel tall marks the same row twice.
            for (std::uint32_t x = rect.x0; x < rect.x1; ++x) {
                mark(x, rect.y0);
                mark(x, rect.y1 - 1);
            }
            for (std::uint32_t y = rect.y0; y < rect.y1; ++y) {
                mark(rect.x0, y);
                mark(rect.x1 - 1, y);
            }
        }
    }
    // The picture already holds its own RGBA copy, so the image can be freed before writing.
    image.release();
    std::string reason;
    if (!writePngFile(output, picture, &reason)) {
        printError(output, "cannot be written: " + reason);
        return kExitBadInput;
    }
    return kExitOk;
}

void registerImageExportCommand(CLI::App& image, Commands& commands) {
    struct Arguments {
        std::string input, output;
        std::optional<std::int32_t> frame;
        std::optional<std::string> depfile;
    };
    auto arguments = std::make_shared<Arguments>();
    CLI::App* command = image.add_subcommand(
        "export", "Write an engine image (or bitmap) as an RGBA PNG file, transparency kept: one "
                  "frame, or the whole texture with every frame outlined");
    command->add_option("IN", arguments->input, "The .teif (or .bmp) file")->required();
    command->add_option("OUT", arguments->output, "The PNG file to write")->required();
    command
        ->add_option("--frame", arguments->frame,
                     "Write only frame N (from 0); without it, the whole texture as a sheet")
        ->type_name("N");
    addDepfileOption(*command, arguments->depfile);
    commands.push_back({command, nullptr, [arguments](const ContentRoot&) {
                            return finishWithDepfile(
                                imageExport(arguments->input, arguments->output,
                                            arguments->frame),
                                arguments->depfile, {{arguments->output}, {arguments->input}});
                        }});
}

// A failed folder load ends the command at once. Files the load could not add, and bitmaps that
// fail to write, set the result to failure but packing goes on. Outputs and inputs are gathered in
// made for the depfile.
int folderPack(const ContentRoot& root, const std::string& folder, Dependencies* made) {
    // Folder mode: every image keeps its own pixels for writing.
    const std::string folderShown = "teif/" + folder;
    TileMap grid;
    Notices notices;
    if (const Result loaded =
            loadPaletteFolder(root, grid, folder.c_str(), kFolderImageHandlerLoading, &notices);
        !loaded) {
        std::error_code error;
        const bool exists =
            std::filesystem::is_directory(root.path(("teif\\" + folder).c_str()), error);
        printError(folderShown, !exists                   ? "no such image folder"
                                : loaded.reason().empty() ? "cannot be searched"
                                                          : loaded.reason());
        return kExitBadInput;
    }
    int result = kExitOk;
    // Files the folder load could not add.
    for (const Notice& notice : notices) {
        // Only notices of kind paletteAddFailed count as errors here.
        if (notice.kind != NoticeKind::paletteAddFailed)
            continue;
        printError(shownName(notice.subject), notice.reason);
        result = kExitBadInput;
    }

    // Save Dir visits the grid column by column; it writes the images on cells
    // only. Bitmaps go to the same name with the .teif extension, so that the
    // bitmap itself stays readable.
    std::set<const Image*> onCell;
    Progress progress("packing", kPaletteSize);
    for (std::uint32_t column = 0; column < kPaletteSize; ++column) {
        progress.update(column);
        for (std::uint32_t row = 0; row < kPaletteSize; ++row) {
            // Reads layer 0. Empty cells, the null brush and anything that is not a .bmp are
            // skipped.
            const Image* image = grid.cell(0, column, row);
            if (image == nullptr || image == &grid.nullBrush ||
                fileExtension(image->name) != ".bmp")
                continue;
            // Recorded even when the write below fails, so the bitmap gets no "not written"
            // warning later.
            onCell.insert(image);
            std::string target = image->name;
            // The extension is exactly ".bmp", so the name ends in those four characters; example:
            // "x.bmp" becomes "x.teif".
            target.resize(target.size() - std::strlen(".bmp"));
            target += ".teif";
            std::vector<std::uint8_t> bytes;
            const Result encoded = encodeImageFile(*image, bytes);
            std::string reason = encoded.reason();
            // On failure of either step, the error is reported and the loop moves on to the next
            // cell.
            if (!encoded || !writeContentFile(root, root.path(target.c_str()), bytes, &reason)) {
                printError(shownName(target), "cannot be written: " + reason);
                result = kExitBadInput;
                continue;
            }
            if (made != nullptr)
                made->outputs.push_back(root.path(target.c_str()));
            std::printf("wrote %s\n", shownName(target).c_str());
        }
    }
    progress.done();
    // Every file of the folder decides what is written (a later file takes
    // a cell): each is an input, but for the files written.
    ImageList& list = grid.layerImages[0];
    // Inputs are every image the folder loaded, except paths that were just written, so a .teif
    // overwritten by this run is not listed as its own input.
    if (made != nullptr) {
        const std::set<std::string> written(made->outputs.begin(), made->outputs.end());
        list.rewind();
        for (std::int32_t i = 0; i < list.count; ++i, list.next())
            if (const std::string path = root.path(list.current->image.name); !written.count(path))
                made->inputs.push_back(path);
    }
    // Bitmaps that no cell shows are not written, as in folder mode.
    list.rewind();
    // Each loaded bitmap that is not on any cell gets one warning. These warnings leave the result
    // as it is.
    for (std::int32_t i = 0; i < list.count; ++i, list.next()) {
        const Image& image = list.current->image;
        if (fileExtension(image.name) != ".bmp" || onCell.count(&image) != 0)
            continue;
        const CellPosition cell = paletteCellFromFileName(fileNamePart(image.name));
        // The name places the image outside the grid when either coordinate is kPaletteSize or
        // more; otherwise its cell was taken.
        if (cell.column >= kPaletteSize || cell.row >= kPaletteSize)
            printWarning(shownName(image.name),
                         "not written: its name places it outside the 32 x 32 grid");
        else
            printWarning(shownName(image.name),
                         "not written: a later file of the folder takes its cell (" +
                             std::to_string(cell.column) + ", " + std::to_string(cell.row) + ")");
    }
    grid.unload();
    return result;
}

void registerFolderPackCommand(CLI::App& folder, Commands& commands) {
    auto name = std::make_shared<std::string>();
    CLI::App* command =
        folder.add_subcommand("pack", "Write every bitmap of the image folder teif/FOLDER that "
                                      "its grid shows as a .teif file beside it, "
                                      "as folder mode's Save Dir does");
    command->add_option("FOLDER", *name, "The image folder's name")->required();
    auto depfile = std::make_shared<std::optional<std::string>>();
    addDepfileOption(*command, *depfile);
    auto check = [name] {
        // Only a bare name is accepted, which the check takes to mean a folder directly inside
        // teif. Anything else is a usage error before the root is used.
        if (isBareFileName(*name))
            return kExitOk;
        printError(*name, "not the name of an image folder (a folder directly inside teif)");
        return kExitUsage;
    };
    commands.push_back({command, check, [name, depfile](const ContentRoot& root) {
                            // made collects the outputs and inputs that folderPack records, for
                            // the depfile.
                            Dependencies made;
                            return finishWithDepfile(folderPack(root, *name, &made), *depfile,
                                                     made);
                        }});
}

} // namespace tolm
