/*
 * Runs a program as a child process for the tests and captures what it prints. runProgram builds
 * the argument and environment arrays before forking, points the child's standard output and error
 * at two temporary files, moves to the given folder, arms an alarm and executes the program. It
 * then waits for the child and reads both files back into a RunResult. runTolm and
 * runTolmUnprivileged go through runTolmAs, which chooses the sanitizer options from the command.
 * describe turns a result into text for failure messages, and failedWithMessage checks a result
 * against what a failing tolm command must print.
 */
#include "tolm_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "test_support.h"

namespace {

// The child wrote through a duplicate of this file's descriptor, which shares its offset, so the
// offset sits at the end of the output; rewinding first lets the 4096-byte reads start from the
// beginning and stop when fread returns 0.
std::string readAll(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, count);
    return text;
}

// The environment of a child: this process's, with the sanitizer exit codes
// set apart from the program's own codes, and then the given variables.
std::vector<std::string> childEnvironment(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::pair<std::string, std::string>> variables;
    // Entries without '=' are dropped, and the value keeps everything after the first '=', so
    // "A=b=c" gives name A and value "b=c".
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables.emplace_back(text.substr(0, equals), text.substr(equals + 1));
    }
    // Replaces the value of the first variable with that name, or adds one at the end; a duplicate
    // of the name further down keeps its old value.
    const auto set = [&variables](const std::string& name, const std::string& value) {
        for (auto& variable : variables)
            if (variable.first == name) {
                variable.second = value;
                return;
            }
        variables.emplace_back(name, value);
    };
    // Adds the option after a colon to an existing non-empty value, so ASAN_OPTIONS
    // "detect_leaks=0" becomes "detect_leaks=0:exitcode=86"; an unset or empty variable is set to
    // the option alone.
    const auto append = [&variables, &set](const std::string& name, const std::string& option) {
        for (auto& variable : variables)
            if (variable.first == name && !variable.second.empty()) {
                variable.second += ":" + option;
                return;
            }
        set(name, option);
    };
    append("ASAN_OPTIONS", "exitcode=86");
    append("UBSAN_OPTIONS", "exitcode=86");
    // Overrides replace whole values, including the sanitizer options set just above, so an
    // override of ASAN_OPTIONS must restate exitcode=86 itself, as runTolmAs does.
    for (const auto& [name, value] : overrides)
        set(name, value);
    std::vector<std::string> environment;
    for (const auto& [name, value] : variables)
        environment.push_back(name + "=" + value);
    return environment;
}

// The pointers refer to the strings' own buffers, so texts must outlive them and stay unchanged;
// the trailing null ends the array, as execve requires.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& folder,
                     const std::vector<std::pair<std::string, std::string>>& environment,
                     bool unprivileged) {
    RunResult result;
    // If either file cannot be made, the result keeps exit code -1 and empty output, and no child
    // is started.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr)
        return result;
    // Everything the child needs is made before the fork: other threads of
    // this process may hold the allocator's lock at that moment, so between
    // fork and exec the child makes only async-signal-safe calls.
    std::vector<std::string> argumentTexts{program};
    // argv[0] is the program path itself, followed by the caller's arguments.
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environmentTexts = childEnvironment(environment);
    std::vector<char*> argv = pointersTo(argumentTexts);
    std::vector<char*> envp = pointersTo(environmentTexts);
    const int outFd = fileno(out);
    const int errFd = fileno(err);
    // Empties this process's stdio buffers before the fork, so the child's copies of those buffers
    // hold nothing.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // Failed redirection, a failed change of folder and a failed execve all give 127, so the
        // result cannot tell these three apart.
        if (dup2(outFd, STDOUT_FILENO) < 0 || dup2(errFd, STDERR_FILENO) < 0 ||
            chdir(folder.c_str()) != 0)
            _exit(127);
        // A child that hangs (a FIFO read, an endless file) ends with SIGALRM
        // instead of holding the test until its timeout.
        alarm(kRunTimeLimitSeconds);
        // Privileges are dropped after chdir, so the folder is entered with this process's rights.
        if (unprivileged && !dropToNobody())
            _exit(kCannotDropPrivileges);
        // execve does not search PATH, so program must be a path to the file, taken relative to
        // folder when it is not absolute.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    // If fork or waitpid fails, the exit code stays -1. A signal gives 128 plus its number, so the
    // alarm's SIGALRM (14) gives 142.
    if (child > 0 && waitpid(child, &status, 0) == child)
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readAll(out);
    result.err = readAll(err);
    std::fclose(out);
    std::fclose(err);
    return result;
}

namespace {
// render and export-tmx match anywhere in the arguments, including an argument that is a file
// name.
RunResult runTolmAs(const std::string& folder, const std::vector<std::string>& arguments,
                    bool unprivileged) {
    // Rendering and TMX export make a GL context: no leak checking there (the
    // checker can crash on the driver's threads at exit).
    for (const std::string& argument : arguments)
        if (argument == "render" || argument == "export-tmx")
            return runProgram(TOLM_EXECUTABLE, arguments, folder,
                              {{"ASAN_OPTIONS", "exitcode=86:detect_leaks=0"}}, unprivileged);
    // With no overrides, the child gets only exitcode=86 added to the inherited sanitizer options.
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

// Output is added as is, so output without a final newline runs into the next marker on the same
// line.
std::string describe(const RunResult& result) {
    return "exit code " + std::to_string(result.exitCode) + "\n--- stdout:\n" + result.out +
           "--- stderr:\n" + result.err;
}

::testing::AssertionResult failedWithMessage(const RunResult& result, const std::string& mention) {
    // The exit code is checked first, so a sanitizer stop (86) or a signal is reported as a wrong
    // exit code rather than as a sanitizer report.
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
        // rfind starting at position 0 can only match at the start of the line, which makes it a
        // prefix test.
        if (line.rfind("tolm: ", 0) != 0)
            return ::testing::AssertionFailure()
                   << "a line not from tolm: \"" << line << "\", " << describe(result);
        // Every line is still checked after a match, so a later line without the prefix fails the
        // check.
        mentioned = mentioned || line.find(mention) != std::string::npos;
    }
    if (!mentioned)
        return ::testing::AssertionFailure()
               << "no line mentions \"" << mention << "\", " << describe(result);
    return ::testing::AssertionSuccess();
}
