#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tolm_commands/command_line.h"
#include "tolm_commands/depfile.h"
#include "tolm_commands/file_report.h"

// tolm map info, check, render, export-tmx and import-tmx. Map names are bare
// file names in the content root's temf folder.

namespace tolm {

// "0,2" -> {0, 2}: distinct layers 0 to 2; false for anything else.
bool parseLayerList(const std::string& text, std::vector<std::uint32_t>& layers);

int mapInfo(const ContentRoot& root, const std::string& name);
void registerMapInfoCommand(CLI::App& map, Commands& commands);
// Lists every problem of temf/<name>: text lines on standard error and a
// count on standard output, or one JSON record. Exit 1 when there is one.
// With made, notes the files checked (the map, its images, its script and
// the script's source text when there is one).
int mapCheck(const ContentRoot& root, const std::string& name,
             ReportFormat format = ReportFormat::text, Dependencies* made = nullptr);
// Without names every .temf file of temf; several are checked on every core.
// One map may be checked with --stamp FILE (written when the map has no
// problem: the check's output for a build system) and --depfile.
void registerMapCheckCommand(CLI::App& map, Commands& commands);
// How map render draws: in memory where that gives exactly the GL pixels,
// else on an offscreen GL context (automatic), or always with GL (gl).
enum class MapRenderer { automatic, gl };
// Draws the layers given (in the map's order, bottom first) of the whole map,
// bandRows pixel rows at a time. With made, notes the output and the files it
// is drawn from.
constexpr std::uint32_t kDefaultBandRows = 32;
int mapRender(const ContentRoot& root, const std::string& name, const std::string& output,
              const std::vector<std::uint32_t>& layers, std::uint32_t bandRows = kDefaultBandRows,
              MapRenderer renderer = MapRenderer::automatic, Dependencies* made = nullptr);
void registerMapRenderCommand(CLI::App& map, Commands& commands);
int mapExportTmx(const ContentRoot& root, const std::string& name, const std::string& output,
                 Dependencies* made = nullptr);
void registerMapExportTmxCommand(CLI::App& map, Commands& commands);
int mapImportTmx(const ContentRoot& root, const std::string& input, const std::string& name,
                 Dependencies* made = nullptr);
void registerMapImportTmxCommand(CLI::App& map, Commands& commands);
// The import of a TMX map already read: input names it in messages and is
// the folder its relative references start from.
int importTmx(const ContentRoot& root, std::span<const std::uint8_t> bytes,
              const std::string& input, const std::string& name, Dependencies* made = nullptr);

} // namespace tolm
