#include "file_report.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "byte_io.h"
#include "command_support.h"

extern char** environ;

namespace tolm {

std::string jsonString(const std::string& text) {
    std::string result = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            result += '\\';
            result += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            result += escape;
        } else {
            result += c; // other bytes pass as they are (names are the file system's bytes)
        }
    }
    return result + "\"";
}

int printFileReport(ReportFormat format, const std::string& name,
                    const std::vector<Problem>& problems) {
    if (format == ReportFormat::text) {
        for (const Problem& problem : problems)
            printError(problem.subject, problem.reason);
    } else {
        std::string record = "{\"name\":" + jsonString(name) +
                             ",\"ok\":" + (problems.empty() ? "true" : "false") + ",\"problems\":[";
        for (std::size_t i = 0; i < problems.size(); ++i)
            record += std::string(i == 0 ? "" : ",") + "{\"kind\":" +
                      jsonString(problems[i].kind) + ",\"reason\":" +
                      jsonString(oneLine(problems[i].subject) + ": " + oneLine(problems[i].reason)) +
                      "}";
        std::printf("%s]}\n", record.c_str());
    }
    return problems.empty() ? kExitOk : kExitBadInput;
}

namespace {

struct Run {
    pid_t pid = -1;
    std::string outPath;
    std::string errPath;
    int status = 0;
    bool started = false;
};

std::string temporaryFile() {
    std::string path = (std::filesystem::temp_directory_path() / "tolm-run-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return path;
}

std::string fileText(const std::string& path) {
    const auto bytes = readWholeFile(path, 64u * 1024u * 1024u, nullptr);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

} // namespace

int runEach(const std::vector<std::vector<std::string>>& lists,
            const std::vector<std::string>& names, ReportFormat format) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::size_t parallel = std::max(1u, std::thread::hardware_concurrency());
    std::vector<Run> runs(lists.size());
    std::size_t next = 0;
    std::size_t running = 0;
    std::size_t printed = 0;
    int result = kExitOk;

    auto start = [&](Run& run, const std::vector<std::string>& arguments) {
        run.outPath = temporaryFile();
        run.errPath = temporaryFile();
        std::vector<std::string> all = {self};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, run.outPath.c_str(),
                                         O_WRONLY | O_TRUNC, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, run.errPath.c_str(),
                                         O_WRONLY | O_TRUNC, 0);
        run.started = !run.outPath.empty() && !run.errPath.empty() &&
                      posix_spawn(&run.pid, self.c_str(), &actions, nullptr, argv.data(),
                                  environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (run.started)
            ++running;
    };
    // Passes on the finished runs at the front, in order.
    auto flush = [&]() {
        while (printed < runs.size() && runs[printed].started && runs[printed].pid == -1) {
            Run& run = runs[printed];
            const std::string out = fileText(run.outPath);
            const std::string err = fileText(run.errPath);
            ::unlink(run.outPath.c_str());
            ::unlink(run.errPath.c_str());
            std::fwrite(out.data(), 1, out.size(), stdout);
            std::fflush(stdout);
            std::fwrite(err.data(), 1, err.size(), stderr);
            if (!WIFEXITED(run.status)) {
                const std::string why = "the check ended abnormally (signal " +
                                        std::to_string(WTERMSIG(run.status)) + ")";
                printFileReport(format, names[printed], {{"crash", names[printed], why}});
                if (format == ReportFormat::json)
                    std::fflush(stdout);
            }
            if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0)
                result = kExitBadInput;
            ++printed;
        }
    };

    while (printed < runs.size()) {
        while (next < runs.size() && running < parallel) {
            start(runs[next], lists[next]);
            if (!runs[next].started) {
                printError(names[next], "cannot start a check");
                runs[next].started = true;
                runs[next].status = 1 << 8; // exited with 1
                result = kExitBadInput;
            }
            ++next;
        }
        if (running > 0) {
            int status = 0;
            const pid_t done = ::waitpid(-1, &status, 0);
            for (Run& run : runs)
                if (run.pid == done && done > 0) {
                    run.pid = -1;
                    run.status = status;
                    --running;
                }
        }
        flush();
    }
    return result;
}

} // namespace tolm
