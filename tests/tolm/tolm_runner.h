#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// Running tolm (and the TMX oracles) as child processes.

struct RunResult {
    int exitCode = -1; // 128 + signal number when the child was killed
    std::string out;
    std::string err;
};

// A child running longer than this is ended by SIGALRM (exit code 142).
constexpr unsigned kRunTimeLimitSeconds = 120;

// Runs program with arguments in folder. Sanitizer reports of the child end
// it with exit code 86, so that a crash is never taken for exit code 1.
RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& folder,
                     const std::vector<std::pair<std::string, std::string>>& environment = {},
                     bool unprivileged = false);

// Runs the built tolm in folder.
RunResult runTolm(const std::string& folder, const std::vector<std::string>& arguments);
// The same as user nobody (see dropToNobody); exit code 125 when privileges
// cannot be dropped.
RunResult runTolmUnprivileged(const std::string& folder, const std::vector<std::string>& arguments);
constexpr int kCannotDropPrivileges = 125;

// The result printed for failure messages.
std::string describe(const RunResult& result);

// Exit code 1, at least one error line, every line "tolm: ...", one of them
// containing mention, and no sanitizer report.
::testing::AssertionResult failedWithMessage(const RunResult& result, const std::string& mention);
