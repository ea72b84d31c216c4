#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

// What a checking command found in one file, printed as text lines or as one
// JSON record, and running such a command over many files on every core.

namespace tolm {

enum class ReportFormat { text, json };

// How the JSON records carry names that are not UTF-8, for --help.
constexpr const char* kJsonNamesHelp =
    "a name or reason that is not valid UTF-8 holds U+FFFD for each undecodable byte sequence "
    "and its exact bytes in name_bytes / reason_bytes as lowercase hexadecimal";

// Adds --format to a checking command: "text" (what `text` says it prints)
// or "json" (what `json` says, and how names that are not UTF-8 are carried),
// kept in format.
void addReportFormatOption(CLI::App& command, std::string& format, const std::string& text,
                           const std::string& json);
// The format --format named.
ReportFormat reportFormatOf(const std::string& format);

struct Problem {
    std::string kind;    // a short stable word, such as "missing-image"
    std::string subject; // what the text line names ("temf/x.temf", "teif/a/b.bmp")
    std::string reason;
};

// One file's verdict. Text: every problem as "tolm: <subject>: <reason>" on
// standard error. JSON: one line on standard output, jsonRecord. Returns the
// exit code: 0 without problems, else 1.
int printFileReport(ReportFormat format, const std::string& name,
                    const std::vector<Problem>& problems);

// One file's verdict as one line of JSON (no line feed), written by a JSON
// library:
//   {"name":"temf/x.temf","ok":false,"problems":[{"kind":"...","reason":"..."}]}
// where reason is the whole text line after "tolm: ". A name or reason that
// is not valid UTF-8 (file names are the file system's bytes) holds U+FFFD
// for each undecodable sequence, and a second member "name_bytes" (or
// "reason_bytes") holds its exact bytes as lowercase hexadecimal.
std::string jsonRecord(const std::string& name, const std::vector<Problem>& problems);

// Runs this program once per argument list (the arguments after the program
// name), at most as many at a time as there are cores, and passes on each
// run's standard output and error in the order of the lists, each run's
// output whole. A run that ends abnormally is reported as a problem of kind
// "crash" for its name (names[i] for lists[i]); in JSON, a run that failed
// without a record (a name the check refuses) gets one of kind
// "not-checked" with its error line. Returns 1 when any run
// exited with another code than 0, else 0.
int runEach(const std::vector<std::vector<std::string>>& lists,
            const std::vector<std::string>& names, ReportFormat format);

} // namespace tolm
