#include "tolm_commands/map_commands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "foundation/content_root.h"
#include "foundation/image_files.h"
#include "foundation/image_list.h"
#include "foundation/utilities.h"
#include "tilemap/map_file.h"
#include "tilemap/map_raster.h"
#include "tilemap/map_view_state.h"
#include "tilemap/tile_map.h"
#include "tilemap_gl/map_textures.h"
#include "tolm_commands/command_support.h"
#include "tolm_commands/file_report.h"
#include "tolm_commands/map_loading.h"
#include "tolm_commands/offscreen_gl.h"
#include "tolm_commands/png_file.h"
#include "tolm_commands/png_writer.h"
#include "tolm_commands/progress.h"
#include "tolm_commands/script_loading.h"

namespace tolm {

bool parseLayerList(const std::string& text, std::vector<std::uint32_t>& layers) {
    layers.clear();
    std::set<std::uint32_t> seen;
    for (const std::string& part : splitList(text)) {
        std::int32_t layer = 0;
        if (!parseInt32(part, layer) || layer < 0 || layer >= std::int32_t(kLayerCount) ||
            !seen.insert(static_cast<std::uint32_t>(layer)).second)
            return false;
        layers.push_back(static_cast<std::uint32_t>(layer));
    }
    return !layers.empty();
}

int mapInfo(const ContentRoot& root, const std::string& name) {
    TileMap map;
    // Sizes and frames are all it prints: no pixel is read.
    const MapLoad loaded = loadMap(root, map, name, kHeaderLoading);
    if (!loaded.loaded)
        return kExitBadInput;

    std::printf("map: %s\n", escapedText(name).c_str());
    std::printf("size: %u x %u\n", map.width, map.height);
    std::printf("script: %s\n", escapedText(map.scriptName).c_str());
    std::printf("music: %s\n", escapedText(map.musicName).c_str());
    for (std::size_t i = 0; i < kStartCount; ++i)
        std::printf("player start %zu: %u, %u\n", i, map.playerStarts[i].x, map.playerStarts[i].y);
    for (std::size_t i = 0; i < kPortalCount; ++i)
        std::printf("portal %zu: %u, %u\n", i, map.portals[i].x, map.portals[i].y);
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
        ImageList& list = map.layerImages[layer];
        std::int64_t cells = 0;
        list.rewind();
        for (std::int32_t i = 0; i < list.count; ++i, list.next())
            cells += list.current->image.useCount;
        std::printf("layer %u: %d images, %lld cells\n", layer, list.count,
                    static_cast<long long>(cells));
        list.rewind();
        for (std::int32_t i = 0; i < list.count; ++i, list.next()) {
            const Image& image = list.current->image;
            std::printf("  %s: %d cells, %u x %u pixels, frame size %u x %u, %u frame%s\n",
                        escapedText(image.name).c_str(), image.useCount, image.pixelWidth,
                        image.pixelHeight, image.frameWidth, image.frameHeight, image.frameCount,
                        image.frameCount == 1 ? "" : "s");
        }
    }
    map.unload();
    return loaded.problems.empty() ? kExitOk : kExitBadInput;
}

void registerMapInfoCommand(CLI::App& map, Commands& commands) {
    auto name = std::make_shared<std::string>();
    CLI::App* command = map.add_subcommand(
        "info", "Print a map's size, settings, and per layer its images and cell counts");
    command->add_option("NAME", *name, "The map's file name in temf")->required();
    commands.push_back({command, [name] { return checkBareName(*name, "temf"); },
                        [name](const ContentRoot& root) { return mapInfo(root, *name); }});
}

namespace {

// The drawn layers' images get one texture per image file, made from the
// record holding the file's pixels (the rasteriser's texture storage is most
// of what a GL render holds). The other records borrow it (with no owner,
// releasing it deletes nothing).
void shareLayerTextures(TileMap& map, TextureOwner& owner,
                        const std::vector<std::uint32_t>& layers) {
    const std::unordered_map<std::string, Image*> holders = pixelHolders(map);
    for (std::uint32_t layer : layers) {
        ImageList& list = map.layerImages[layer];
        list.rewind();
        for (std::int32_t i = 0; i < list.count; ++i, list.next()) {
            Image& image = list.current->image;
            const auto holder = holders.find(image.name);
            if (image.texture != 0 || holder == holders.end())
                continue;
            Image& source = *holder->second;
            owner.upload(source, false);
            if (&image != &source) {
                image.texture = source.texture;
                image.textureOwner = 0;
            }
        }
        list.rewind();
    }
}

// Shows only the given layer (the render draws one layer at a time).
void showOnly(MapViewState& view, std::uint32_t layer) {
    for (std::uint32_t other = 0; other < kLayerCount; ++other)
        view.layerVisible[other] = other == layer;
}

// Places the view over one band: the whole width, the band's rows and, below
// them, as far as the tallest image reaches up (see mapRender).
void viewBand(MapViewState& view, std::uint32_t width, std::uint32_t bandBottom, std::uint32_t rows,
              std::uint32_t reach) {
    view.cameraX = 0;
    view.cameraY = bandBottom - reach; // below zero wraps, as the camera allows
    view.viewWidth = width;
    view.viewHeight = rows + reach;
}

// What drawing in memory needs: the texels of each drawn image record (the
// one copy of its file's pixels) and the samples of each drawn frame; where
// every drawn frame fits its cell and keeps its frame for the whole render
// (byCell), each drawn image's cell art.
struct SoftwareDrawing {
    std::unordered_map<const Image*, const std::uint8_t*> texels;
    FrameSampleCache samples;
    CellArtSet cellArt;
    bool byCell = true;
};

// True when every quad the map draws can be reproduced exactly.
bool prepareSoftwareDrawing(TileMap& map, const std::vector<std::uint32_t>& drawOrder,
                            SoftwareDrawing& drawing) {
    const std::unordered_map<std::string, Image*> holders = pixelHolders(map);
    for (std::uint32_t layer : drawOrder) {
        ImageList& list = map.layerImages[layer];
        list.rewind();
        for (std::int32_t i = 0; i < list.count; ++i, list.next()) {
            Image& image = list.current->image;
            if (const auto holder = holders.find(image.name); holder != holders.end())
                drawing.texels[&image] = holder->second->pixels;
        }
        list.rewind();
    }
    // Every quad of the whole map, as one view would draw them: the frame
    // each cell shows must be reproducible and have texels.
    MapViewState view;
    view.viewWidth = map.worldWidth;
    view.viewHeight = map.worldHeight;
    bool exact = true;
    for (std::uint32_t layer : drawOrder) {
        showOnly(view, layer);
        map.forEachDrawnImage(view, [&](Image& image) {
            image.stepAnimation(g_clock.frameTick);
            const auto texels = drawing.texels.find(&image);
            if (!exact || texels == drawing.texels.end()) {
                exact = false;
                return;
            }
            const FrameSamples& samples = drawing.samples.samples(image, image.currentFrame);
            exact = samples.exact;
            // A negative delay steps the animation at every cell drawn.
            if (!exact || !drawing.byCell || drawing.cellArt.contains(&image))
                return;
            drawing.byCell = !(image.frameDelay < 0.0) &&
                             drawing.cellArt.add(image, texels->second, samples);
        });
    }
    drawing.byCell = drawing.byCell && exact;
    return exact;
}

} // namespace

int mapRender(const ContentRoot& root, const std::string& name, const std::string& output,
              const std::vector<std::uint32_t>& layers, std::uint32_t bandRows,
              MapRenderer renderer) {
    // Each image file's pixels once, whichever layers name it.
    LoaderOptions options = kMapEditorLoading;
    options.pixelsOncePerFile = true;
    TileMap map;
    const MapLoad loaded = loadMap(root, map, name, options);
    if (!loaded.loaded || !loaded.problems.empty())
        return kExitBadInput;
    if (map.width == 0 || map.height == 0) {
        printError(mapShownName(name), "the map has no cells to draw");
        return kExitBadInput;
    }
    if (outputIsAnInput(output, mapInputFiles(root, map, name)))
        return kExitBadInput;
    std::vector<std::uint32_t> drawOrder = layers;
    std::sort(drawOrder.begin(), drawOrder.end()); // bottom layer first, as render draws

    // The map is drawn a band of rows at a time, top band first, each band as
    // a view of the whole width, one layer after the other. An image taller
    // than a cell reaches up into the rows above its cell, so each band's
    // view also takes in the cells below it as far as the tallest image
    // reaches (drawn, then cut off): every pixel sees the same quads in the
    // same order as in one big view.
    //
    // Where every quad can be reproduced exactly in memory (map_raster.h:
    // drawn tile art at its own size always can), the bands are drawn there:
    // the same pixels as GL gives, with no GL driver loaded, which is most of
    // the memory and time a GL render takes. Where, besides, no drawn frame
    // is larger than its cell (tile art), no cell overlaps another, and each
    // cell is drawn once with all its layers (drawCellRowsInto): a row of a
    // cell that an opaque layer covers is that layer's, copied. Otherwise, or
    // when asked, the bands are drawn on an offscreen GL context with the map
    // view's rendering.
    SoftwareDrawing software;
    const bool inMemory =
        renderer == MapRenderer::automatic && prepareSoftwareDrawing(map, drawOrder, software);
    OffscreenGl gl;
    std::string reason;
    TextureOwner textures;
    if (!inMemory) {
        if (!gl.create(reason)) {
            printError(output, "cannot render: " + reason);
            return kExitBadInput;
        }
        shareLayerTextures(map, textures, layers);
        uploadTextures(map, textures, kMapEditorLoading); // what is left: the Null Brush
    }

    std::uint32_t tallest = kTileSize;
    for (std::uint32_t layer : layers) {
        ImageList& list = map.layerImages[layer];
        list.rewind();
        for (std::int32_t i = 0; i < list.count; ++i, list.next())
            tallest = std::max(tallest, list.current->image.frameHeight);
    }
    const std::uint32_t reach = tallest - kTileSize;
    const std::uint32_t width = map.worldWidth;
    const std::uint32_t height = map.worldHeight;
    bandRows = std::clamp<std::uint32_t>(bandRows, 1, height);
    // RGB at the fastest level (the picture is large), from RGBA bands bottom
    // row first as GL reads them, or RGB bands drawn a cell at a time.
    const bool byCell = inMemory && software.byCell;
    PngWriter writer(width, height, 3, byCell ? 3 : 4, 1);
    if (!writer.open(output, reason)) {
        printError(output, "cannot be written: " + reason);
        return kExitBadInput;
    }
    Progress progress("rendering", height);
    MapViewState view;
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (std::uint32_t top = 0; top < height;) {
        const std::uint32_t rows = std::min(bandRows, height - top);
        const std::uint32_t bandBottom = height - top - rows; // world y
        viewBand(view, width, bandBottom, rows, reach);
        std::vector<std::uint8_t> pixels;
        if (byCell) {
            // Every byte is drawn: the memory of an encoded band serves.
            pixels = writer.takeBandBuffer();
            pixels.resize(std::size_t(width) * rows * 3);
            drawCellRowsInto(map, drawOrder, software.cellArt, top, rows, pixels.data());
        } else if (inMemory) {
            // Black, opaque, as the GL frame is cleared; view rows from reach
            // up are the band's.
            pixels.resize(std::size_t(width) * rows * 4);
            for (std::size_t at = 3; at < pixels.size(); at += 4)
                pixels[at] = 255;
            RasterBand band{pixels.data(), width, rows, reach};
            for (std::uint32_t layer : drawOrder) {
                showOnly(view, layer);
                map.forEachDrawnImage(view, [&](Image& image) {
                    image.stepAnimation(g_clock.frameTick);
                    drawFrameInto(image, software.texels.at(&image),
                                  software.samples.samples(image, image.currentFrame), band);
                });
            }
        } else {
            if (!gl.beginFrame(width, rows + reach, black, true, reason)) {
                printError(mapShownName(name), "cannot render: " + reason);
                return kExitBadInput;
            }
            // One layer at a time, each flushed: the software rasteriser
            // holds every queued quad's state until a flush, which would
            // otherwise cost far more memory than the band.
            for (std::uint32_t layer : drawOrder) {
                showOnly(view, layer);
                renderMap(map, view, g_clock.frameTick);
                gl.flush();
            }
            pixels = gl.readRows(reach, rows);
        }
        if (!writer.queueBand(std::move(pixels), rows, !byCell, reason)) {
            printError(output, "cannot be written: " + reason);
            return kExitBadInput;
        }
        top += rows;
        progress.update(top);
    }
    map.unload();
    if (!writer.finish(reason)) {
        printError(output, "cannot be written: " + reason);
        return kExitBadInput;
    }
    progress.done();
    return kExitOk;
}

void registerMapRenderCommand(CLI::App& map, Commands& commands) {
    struct Arguments {
        std::string name, output;
        std::optional<std::string> layerText;
        std::vector<std::uint32_t> layers{0, 1, 2};
        std::uint32_t bandRows = kDefaultBandRows;
        std::string renderer = "auto";
    };
    auto arguments = std::make_shared<Arguments>();
    CLI::App* command =
        map.add_subcommand("render", "Draw the whole map into a PNG file with the map view's "
                                     "rendering (in memory, or on an offscreen GL context "
                                     "that needs no display)");
    command->add_option("NAME", arguments->name, "The map's file name in temf")->required();
    command->add_option("OUT", arguments->output, "The PNG file to write")->required();
    command->add_option("--layers", arguments->layerText, "The layers to draw (default: all three)")
        ->type_name("0,1,2");
    command
        ->add_option("--band-rows", arguments->bandRows,
                     "Pixel rows drawn and encoded at a time (default 32; more use more memory)")
        ->type_name("N")
        ->check(CLI::Range(1u, 1u << 20));
    command
        ->add_option("--renderer", arguments->renderer,
                     "auto: draw in memory where that gives exactly the pixels of the map "
                     "view's GL drawing (tile art at its own size always does), else with GL; "
                     "gl: always on an offscreen GL context")
        ->check(CLI::IsMember({"auto", "gl"}));
    auto check = [arguments] {
        if (checkBareName(arguments->name, "temf") != kExitOk)
            return kExitUsage;
        if (arguments->layerText && !parseLayerList(*arguments->layerText, arguments->layers))
            return usageError("--layers: \"" + *arguments->layerText +
                              "\" is not a list of layers 0 to 2 such as 0,2");
        return kExitOk;
    };
    commands.push_back({command, check, [arguments](const ContentRoot& root) {
                            return mapRender(root, arguments->name, arguments->output,
                                             arguments->layers, arguments->bandRows,
                                             arguments->renderer == "gl" ? MapRenderer::gl
                                                                         : MapRenderer::automatic);
                        }});
}

namespace {

// An image name on a layer, as map check counts and reports them.
using LayerName = std::pair<std::int32_t, std::string>;
struct LayerNameHash {
    std::size_t operator()(const LayerName& key) const {
        return std::hash<std::string>()(key.second) ^ (std::size_t(std::uint32_t(key.first)) << 1);
    }
};

} // namespace

int mapCheck(const ContentRoot& root, const std::string& name, ReportFormat format) {
    const std::string shown = mapShownName(name);
    auto only = [&](const char* kind, const std::string& reason) {
        return printFileReport(format, shown, {{kind, shown, reason}});
    };
    const std::string path = mapFilePath(root, name.c_str());
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return only("no-map", "no such map file");
    }
    // The file is described, not loaded: each image is checked as a load
    // checks it (its header, frame table and size against the file's size:
    // LoaderOptions::headerOnly), no pixel is read, and nothing is drawn.
    MapFileDescription file;
    if (const Result read = readMapFile(root, name.c_str(), file); !read) {
        return only("unreadable-map", read.reason().empty() ? "cannot be read" : read.reason());
    }
    // Whether each image name can be read, decided once per name, with the
    // root held open while they are read.
    const ContentRoot imageRoot = root.heldOpen();
    LoaderOptions checking = kMapEditorLoading;
    checking.headerOnly = true;
    std::unordered_map<std::string, Result> readable;
    auto readImage = [&](const std::string& imageName) -> const Result& {
        auto known = readable.find(imageName);
        if (known == readable.end()) {
            // Through the same checks as a load (names that leave the root,
            // also by a symbolic link; paths too long).
            ImageList list;
            Result loaded = addImageFile(imageRoot, list, imageName.c_str(), checking);
            list.clear();
            known = readable.emplace(imageName, std::move(loaded)).first;
        }
        return known->second;
    };

    std::vector<Problem> problems;
    auto add = [&](const char* kind, const std::string& reason) {
        problems.push_back({kind, shown, reason});
    };
    auto layerText = [](std::int32_t layer) { return "layer " + std::to_string(layer) + ": "; };
    std::unordered_set<LayerName, LayerNameHash> reported;
    std::uint32_t recordImages[kLayerCount] = {};
    std::uint64_t recordCells[kLayerCount] = {};
    std::unordered_set<LayerName, LayerNameHash> recordNames;
    using Status = MapFileRecord::NameStatus;
    for (const MapFileRecord& record : file.records) {
        if (record.layer >= 0 && record.layer < std::int32_t(kLayerCount)) {
            recordCells[record.layer] += record.cellCount;
            if (record.cellCount > 0 && recordNames.insert({record.layer, record.name}).second)
                ++recordImages[record.layer];
        }
        const bool first = reported.insert({record.layer, record.name}).second;
        switch (record.status) {
        case Status::ok:
            if (const Result& loaded = readImage(record.name); !loaded && first) {
                const std::string text = unreadableText(root.path(record.name.c_str()), loaded);
                add(text == "does not exist" ? "missing-image" : "unreadable-image",
                    layerText(record.layer) + "the image " + record.name + " " + text);
            }
            break;
        case Status::beforeFirstLayer:
            add("image-before-layer",
                "an image record before the first layer marker (" + oneLine(record.name) + ")");
            break;
        case Status::longName:
            if (first)
                add("long-image-name",
                    layerText(record.layer) + "an image name longer than 259 characters");
            break;
        case Status::unsafeName:
            if (first)
                add("unsafe-image-name", layerText(record.layer) + "the image name \"" +
                                             oneLine(record.name) + "\" leaves the content root");
            break;
        }
        if (record.cellsOutside > 0)
            add("cells-outside", layerText(record.layer) + std::to_string(record.cellsOutside) +
                                     " cells of " + oneLine(record.name) + " lie outside the " +
                                     std::to_string(file.columns) + " x " +
                                     std::to_string(file.rows) + " map");
    }
    if (file.endedEarly)
        add("ended-early", "the file ends before its end marker");
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer) {
        if (file.imageCounts[layer] != recordImages[layer] ||
            file.cellTotals[layer] != recordCells[layer])
            add("header-counts", layerText(std::int32_t(layer)) + "the header counts " +
                                     std::to_string(file.imageCounts[layer]) + " images and " +
                                     std::to_string(file.cellTotals[layer]) +
                                     " cells, the records hold " +
                                     std::to_string(recordImages[layer]) + " images and " +
                                     std::to_string(recordCells[layer]) + " cells");
    }
    const std::string script = file.scriptName;
    if (!script.empty()) {
        if (!isBareFileName(script)) {
            add("unsafe-script-name",
                "the script name \"" + oneLine(script) + "\" leaves the tesf folder");
        } else {
            auto loadedScript = std::make_unique<Script>();
            const ScriptLoad scriptLoad = loadScript(root, *loadedScript, script, true);
            if (!scriptLoad.blocksRead || scriptLoad.damaged)
                for (const std::string& problem : scriptLoad.problems)
                    add("script", "the script " + problem);
        }
    }

    const int result = printFileReport(format, shown, problems);
    if (format == ReportFormat::json)
        return result;
    if (problems.empty()) {
        std::printf("%s: no problems found\n", escapedText(shown).c_str());
        return kExitOk;
    }
    std::printf("%s: %zu problem%s\n", escapedText(shown).c_str(), problems.size(),
                problems.size() == 1 ? "" : "s");
    return kExitBadInput;
}

void registerMapCheckCommand(CLI::App& map, Commands& commands) {
    struct Arguments {
        std::vector<std::string> names;
        std::string format = "text";
    };
    auto arguments = std::make_shared<Arguments>();
    CLI::App* command =
        map.add_subcommand("check", "List every problem of a map (missing or unreadable images, "
                                    "names leaving the content root, cells "
                                    "outside the map, header counts that disagree with the "
                                    "records, a missing script); exit 1 when "
                                    "there is one");
    command->add_option("NAME", arguments->names,
                        "The maps' file names in temf (default: every .temf file there)");
    addReportFormatOption(*command, arguments->format,
                          "problems on stderr, a count per map on stdout",
                          "one record per map on stdout");
    auto check = [arguments] {
        for (const std::string& name : arguments->names)
            if (checkBareName(name, "temf") != kExitOk)
                return kExitUsage;
        return kExitOk;
    };
    auto run = [arguments](const ContentRoot& root) {
        const ReportFormat format = reportFormatOf(arguments->format);
        std::vector<std::string> names = arguments->names;
        if (names.size() == 1)
            return mapCheck(root, names[0], format);
        if (names.empty())
            names = contentFiles(root, "temf", ".temf", "");
        // Each map in a run of its own, on every core.
        std::vector<std::vector<std::string>> runs;
        std::vector<std::string> shown;
        for (const std::string& name : names) {
            // "--" first: a name may start with '-'.
            runs.push_back({"--root", root.directory(), "map", "check", "--format",
                            arguments->format, "--", name});
            shown.push_back("temf/" + name);
        }
        return runEach(runs, shown, format);
    };
    commands.push_back({command, check, run});
}

} // namespace tolm
