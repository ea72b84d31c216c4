#pragma once

#include <string>

// The toolset's version: CMake's project version, and the git commit the
// programs were built from when they were built from a git checkout (a build
// from a source tarball has none).

// "2.1"
const char* toolsetVersion();
// "0123456789ab", or "" when built without git.
const char* toolsetCommit();
// "2.1 (commit 0123456789ab)", or "2.1" when built without git.
std::string toolsetVersionText();
