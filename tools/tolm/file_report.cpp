/*
 * Reports what a check found in one file, either as error lines or as one compact JSON record, and
 * runs this same program as child processes over many argument lists. runEach starts up to one
 * child per core with posix_spawn and sends each child's standard output and error into its own
 * temporary file. waitpid collects children in whatever order they end. flush then copies their
 * captured output in the order of the lists, so each run's output appears whole and in sequence.
 * In JSON mode, runs that never started, ended silently with a failing code or died by a signal
 * get a record made for them here.
 */
#include "tolm_commands/file_report.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <CLI/CLI.hpp>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include "foundation/byte_io.h"
#include "tolm_commands/command_support.h"

extern char** environ;

namespace tolm {

// The two strings describe each form in the help text, and IsMember refuses any value other than
// "text" or "json" during parsing.
void addReportFormatOption(CLI::App& command, std::string& format, const std::string& text,
                           const std::string& json) {
    command
        .add_option("--format", format,
                    "text (" + text + ") or json (" + json + "; " + kJsonNamesHelp + ")")
        ->check(CLI::IsMember({"text", "json"}));
}

// Any value other than "json" maps to text; the --format check normally leaves only these two
// values.
ReportFormat reportFormatOf(const std::string& format) {
    return format == "json" ? ReportFormat::json : ReportFormat::text;
}

namespace {

// Sets object[key] to text. Text that is not valid UTF-8 (a file name is the
// file system's bytes) gets U+FFFD for each undecodable sequence there, and
// its exact bytes in key + "_bytes" as lowercase hexadecimal.
void putText(QJsonObject& object, const QString& key, const std::string& text) {
    // Built from data and size so that zero bytes inside a name are kept.
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    // Stateless keeps no state between calls, so the whole buffer is decoded in one call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(bytes);
    object.insert(key, decoded);
    if (decoder.hasError())
        object.insert(key + "_bytes", QString::fromLatin1(bytes.toHex()));
}

} // namespace

// ok is true exactly when problems is empty. Each problem becomes an object whose reason is
// "subject: reason", which matches the text line after "tolm: ". Compact output is a single line
// with no trailing newline; printFileReport adds it.
std::string jsonRecord(const std::string& name, const std::vector<Problem>& problems) {
    QJsonObject record;
    putText(record, "name", name);
    record.insert("ok", problems.empty());
    QJsonArray list;
    for (const Problem& problem : problems) {
        QJsonObject entry;
        putText(entry, "kind", problem.kind);
        putText(entry, "reason", oneLine(problem.subject) + ": " + oneLine(problem.reason));
        list.append(entry);
    }
    record.insert("problems", list);
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact);
    return std::string(line.constData(), static_cast<std::size_t>(line.size()));
}

// JSON mode prints one record even for a file with no problems, while text mode then prints
// nothing.
int printFileReport(ReportFormat format, const std::string& name,
                    const std::vector<Problem>& problems) {
    if (format == ReportFormat::text) {
        for (const Problem& problem : problems)
            printError(problem.subject, problem.reason);
    } else {
        std::printf("%s\n", jsonRecord(name, problems).c_str());
    }
    return problems.empty() ? kExitOk : kExitBadInput;
}

namespace {

// pid is -1 both before a run starts and after waitpid has reaped it. started together with pid ==
// -1 is what flush reads as finished.
struct Run {
    pid_t pid = -1;
    std::string outPath;
    std::string errPath;
    int status = 0;
    bool started = false;
};

// mkstemp creates the file so that the child's open without O_CREAT can succeed; the descriptor is
// closed because the child reopens the file by path. An empty path signals failure.
std::string temporaryFile() {
    std::string path = (std::filesystem::temp_directory_path() / "tolm-run-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return path;
}

std::string fileText(const std::string& path) {
    // Reads at most 64 MiB; a failed read yields an empty string.
    const auto bytes = readWholeFile(path, 64u * 1024u * 1024u, nullptr);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

} // namespace

int runEach(const std::vector<std::vector<std::string>>& lists,
            const std::vector<std::string>& names, ReportFormat format) {
    // The children run the same executable as this process.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // hardware_concurrency may report 0, so at least one run is allowed at a time.
    const std::size_t parallel = std::max(1u, std::thread::hardware_concurrency());
    std::vector<Run> runs(lists.size());
    std::size_t next = 0;
    std::size_t running = 0;
    // printed is the index of the first run whose output has not been passed on yet.
    std::size_t printed = 0;
    int result = kExitOk;

    auto start = [&](Run& run, const std::vector<std::string>& arguments) {
        run.outPath = temporaryFile();
        run.errPath = temporaryFile();
        std::vector<std::string> all = {self};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // argv points into all, which stays alive until posix_spawn returns.
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, run.outPath.c_str(),
                                         O_WRONLY | O_TRUNC, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, run.errPath.c_str(),
                                         O_WRONLY | O_TRUNC, 0);
        // The spawn is only tried when both temporary files exist.
        run.started =
            !run.outPath.empty() && !run.errPath.empty() &&
            posix_spawn(&run.pid, self.c_str(), &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (run.started)
            ++running;
    };
    // Passes on the finished runs at the front, in order.
    auto flush = [&]() {
        // Stops at the first unfinished run, so a run that ends early waits until every run before
        // it has been passed on.
        while (printed < runs.size() && runs[printed].started && runs[printed].pid == -1) {
            Run& run = runs[printed];
            const std::string out = fileText(run.outPath);
            const std::string err = fileText(run.errPath);
            ::unlink(run.outPath.c_str());
            ::unlink(run.errPath.c_str());
            std::fwrite(out.data(), 1, out.size(), stdout);
            // Flushed before the error bytes so that, on a shared terminal, this run's output
            // comes before its errors.
            std::fflush(stdout);
            std::fwrite(err.data(), 1, err.size(), stderr);
            if (format == ReportFormat::json && out.empty() && WIFEXITED(run.status) &&
                WEXITSTATUS(run.status) != 0) {
                // A file the check refused before it could say anything of it
                // (a name it cannot take) still gets its record.
                // Its first error line without "tolm: <what it named>: ".
                std::string why = err.substr(0, err.find('\n'));
                if (why.rfind("tolm: ", 0) == 0) {
                    // Example: "tolm: temf/x.temf: bad name" becomes "bad name". Without a second
                    // ": ", only "tolm: " is removed.
                    const std::size_t subjectEnd = why.find(": ", 6);
                    why.erase(0, subjectEnd == std::string::npos ? 6 : subjectEnd + 2);
                }
                printFileReport(format, names[printed],
                                {{"not-checked", names[printed],
                                  why.empty() ? "the check ended without a verdict" : why}});
                std::fflush(stdout);
            }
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
            // A run that cannot start is marked finished with a status that WEXITSTATUS reads as
            // 1. flush then passes it on in order and counts it as a failure.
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
            // Waits for any child. The done > 0 test stops a waitpid failure (-1) from matching
            // runs that were already reaped.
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
