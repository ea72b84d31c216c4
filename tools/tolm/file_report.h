#pragma once

#include <string>
#include <vector>

// What a checking command found in one file, printed as text lines or as one
// JSON record, and running such a command over many files on every core.

namespace tolm {

enum class ReportFormat { text, json };

struct Problem {
    std::string kind;    // a short stable word, such as "missing-image"
    std::string subject; // what the text line names ("temf/x.temf", "teif/a/b.bmp")
    std::string reason;
};

// One file's verdict. Text: every problem as "tolm: <subject>: <reason>" on
// standard error. JSON: one line on standard output
//   {"name":"temf/x.temf","ok":false,"problems":[{"kind":"...","reason":"..."}]}
// where reason is the whole text line after "tolm: ". Returns the exit code:
// 0 without problems, else 1.
int printFileReport(ReportFormat format, const std::string& name,
                    const std::vector<Problem>& problems);

// text as a JSON string literal, quotes included.
std::string jsonString(const std::string& text);

// Runs this program once per argument list (the arguments after the program
// name), at most as many at a time as there are cores, and passes on each
// run's standard output and error in the order of the lists, each run's
// output whole. A run that ends abnormally is reported as a problem of kind
// "crash" for its name (names[i] for lists[i]). Returns 1 when any run
// exited with another code than 0, else 0.
int runEach(const std::vector<std::vector<std::string>>& lists,
            const std::vector<std::string>& names, ReportFormat format);

} // namespace tolm
