#include "tolm_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "test_support.h"

namespace {

std::string readAll(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, count);
    return text;
}

void appendOption(const char* variable, const char* option) {
    const char* current = std::getenv(variable);
    std::string value = current == nullptr ? "" : current;
    value += (value.empty() ? "" : ":") + std::string(option);
    setenv(variable, value.c_str(), 1);
}

} // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& folder,
                     const std::vector<std::pair<std::string, std::string>>& environment,
                     bool unprivileged) {
    RunResult result;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr)
        return result;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        // A child that hangs (a FIFO read, an endless file) ends with SIGALRM
        // instead of holding the test until its timeout.
        alarm(kRunTimeLimitSeconds);
        appendOption("ASAN_OPTIONS", "exitcode=86");
        appendOption("UBSAN_OPTIONS", "exitcode=86");
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        if (unprivileged && !dropToNobody())
            _exit(kCannotDropPrivileges);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child)
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readAll(out);
    result.err = readAll(err);
    std::fclose(out);
    std::fclose(err);
    return result;
}

namespace {
RunResult runTolmAs(const std::string& folder, const std::vector<std::string>& arguments,
                    bool unprivileged) {
    // Rendering and TMX export make a GL context: no leak checking there (the
    // checker can crash on the driver's threads at exit).
    for (const std::string& argument : arguments)
        if (argument == "render" || argument == "export-tmx")
            return runProgram(TOLM_EXECUTABLE, arguments, folder,
                              {{"ASAN_OPTIONS", "exitcode=86:detect_leaks=0"}}, unprivileged);
    return runProgram(TOLM_EXECUTABLE, arguments, folder, {}, unprivileged);
}
} // namespace

RunResult runTolm(const std::string& folder, const std::vector<std::string>& arguments) {
    return runTolmAs(folder, arguments, false);
}

RunResult runTolmUnprivileged(const std::string& folder,
                              const std::vector<std::string>& arguments) {
    return runTolmAs(folder, arguments, true);
}

std::string describe(const RunResult& result) {
    return "exit code " + std::to_string(result.exitCode) + "\n--- stdout:\n" + result.out +
           "--- stderr:\n" + result.err;
}

::testing::AssertionResult failedWithMessage(const RunResult& result, const std::string& mention) {
    if (result.exitCode != 1)
        return ::testing::AssertionFailure() << "expected exit code 1, " << describe(result);
    if (result.err.find("Sanitizer") != std::string::npos ||
        result.err.find("runtime error") != std::string::npos)
        return ::testing::AssertionFailure() << "sanitizer report, " << describe(result);
    if (result.err.empty())
        return ::testing::AssertionFailure() << "no error message, " << describe(result);
    std::istringstream lines(result.err);
    std::string line;
    bool mentioned = false;
    while (std::getline(lines, line)) {
        if (line.rfind("tolm: ", 0) != 0)
            return ::testing::AssertionFailure()
                   << "a line not from tolm: \"" << line << "\", " << describe(result);
        mentioned = mentioned || line.find(mention) != std::string::npos;
    }
    if (!mentioned)
        return ::testing::AssertionFailure()
               << "no line mentions \"" << mention << "\", " << describe(result);
    return ::testing::AssertionSuccess();
}
