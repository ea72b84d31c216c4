#pragma once

#include <filesystem>
#include <string>

#include "tolm_commands/command_line.h"

// tolm ninja: writes a build.ninja that checks every map, compiles every
// script and renders every map to PNG under a build folder, each output with
// its depfile (--depfile), so that ninja redoes only what a change touched:
//
//   BUILD/check/NAME.temf.ok   tolm map check --stamp   (temf/NAME.temf, its images, its script)
//   BUILD/tesf/NAME.tesf       tolm script compile --output   (tesf/NAME.txt, tokens.txt)
//   BUILD/png/NAME.png         tolm map render   (temf/NAME.temf, its images)
//
// with the phony targets check, compile and render (the default: all three).
// Paths are relative to the folder of the build.ninja (ninja runs there) when
// they lie below it, else absolute, as the depfiles spell them. Every output
// also depends on the tolm that made it; build.ninja itself is made again by
// ninja when a map or script is added or removed (the temf and tesf folders
// change).

namespace tolm {

struct NinjaFileOptions {
    std::filesystem::path output = "build.ninja"; // relative to the current folder
    std::filesystem::path buildDir;               // empty: "build" beside the output
    std::filesystem::path tolm;                   // the tolm the rules run
};

// The text of the build.ninja for the maps and scripts of root.
std::string ninjaFileText(const ContentRoot& root, const NinjaFileOptions& options);
int writeNinjaFile(const ContentRoot& root, const NinjaFileOptions& options);
void registerNinjaCommand(CLI::App& app, Commands& commands);

} // namespace tolm
