/*
 * Implements the script compile and dump subcommands. Compile reads tesf/BASE.txt and an
 * instruction table, compiles the text and, unless only checking, saves the result, reporting as
 * text or JSON. Dump loads a compiled script and prints each block's instructions. A --check over
 * several names, or over none, gives each script a run of its own through runEach. Each
 * registration function shares its parsed options through a shared_ptr, which both the check and
 * the run lambda capture.
 */
#include "tolm_commands/script_commands.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/content_root.h"
#include "foundation/utilities.h"
#include "script/script.h"
#include "tolm_commands/command_support.h"
#include "tolm_commands/file_report.h"
#include "tolm_commands/script_loading.h"

namespace tolm {

namespace {

// The largest source text read (the script loader's limit too).
constexpr std::size_t kMaxSourceBytes = 64u * 1024u * 1024u;

// Lines ended by a bare line feed get the CR the edit control would have.
std::string withCrLf(const std::string& text) {
    // Adds a CR before each bare line feed and leaves existing CR LF pairs alone; "a\nb\r\n"
    // becomes "a\r\nb\r\n".
    std::string result;
    // Leaves room for about one added CR per 16 characters.
    result.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            result += '\r';
        result += text[i];
    }
    return result;
}

// Named opcodes are matched first. Any other opcode with kConditionBit set is a condition, and the
// rest have no role.
std::string opcodeRole(std::int32_t opcode) {
    switch (opcode) {
    case kOpcodeCloseBlock:
        return "close block";
    case kOpcodeOpenFirstBlock:
        return "open first block";
    case kOpcodeOpenSecondBlock:
        return "open second block";
    case kOpcodeOpenModule:
        return "open module";
    case kOpcodeEndCondition:
        return "end condition";
    case kOpcodeNeutralCondition:
        return "neutral condition";
    default:
        return (opcode & kConditionBit) != 0 ? "condition" : "";
    }
}

// A string payload in double quotes, with quotes, backslashes and control
// characters escaped.
std::string quoted(const char* text) {
    // A tab becomes \x09, a quote becomes \", and DEL is escaped too.
    std::string result = "\"";
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            result += '\\';
            result += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            result += escape;
        } else {
            result += static_cast<char>(c);
        }
    }
    return result + "\"";
}

void dumpBlock(const char* title, const InstructionList& block) {
    // The header gives the block's count even if fewer records are linked.
    std::printf("%s: %d instructions\n", title, block.count);
    const Instruction* record = block.head;
    // Follows the linked records for at most count steps, and stops early at a null next.
    for (std::int32_t i = 0; i < block.count && record != nullptr; ++i, record = record->next) {
        std::string line = "  " + std::to_string(i) + ": opcode " + std::to_string(record->opcode);
        char hex[16];
        // Cast to unsigned so a negative opcode prints in hex as its two's complement bits.
        std::snprintf(hex, sizeof hex, "0x%x", static_cast<std::uint32_t>(record->opcode));
        const std::string role = opcodeRole(record->opcode);
        line += std::string(" (") + hex + (role.empty() ? "" : ", " + role) + ")";
        line += ", shape " + std::to_string(record->shape);
        const std::int32_t* ints = record->ints();
        std::string arguments;
        for (std::int32_t k = 0; k < record->intCount(); ++k)
            arguments += (arguments.empty() ? "" : ", ") + std::to_string(ints[k]);
        if (const char* str = record->str())
            arguments += (arguments.empty() ? "" : ", ") + quoted(str);
        if (!arguments.empty())
            line += ": " + arguments;
        std::printf("%s\n", line.c_str());
    }
}

} // namespace

int scriptCompile(const ContentRoot& root, const std::string& name,
                  const std::optional<std::string>& tokensFile, bool checkOnly,
                  ReportFormat format) {
    char base[kPathSize] = {};
    // base is the name with stripExtension applied, used to find the source text tesf\base.txt.
    stripExtension(name.c_str(), base);
    const std::string textName = std::string("tesf\\") + base + ".txt";
    // A name such as intro.txt would map to tesf\intro.txt, the source itself, so saving would
    // overwrite it.
    if (std::string(base) + ".txt" == name) {
        printError("tesf/" + name, "the compiled script would overwrite its own source text; "
                                   "name it BASE.tesf");
        return kExitUsage;
    }
    auto script = std::make_unique<Script>();
    const std::string shown = "tesf/" + name;
    // A report holding a single problem; its exit code comes from printFileReport.
    auto only = [&](const char* kind, const std::string& subject, const std::string& reason) {
        return printFileReport(format, shown, {{kind, subject, reason}});
    };

    const std::string tokensPath =
        tokensFile ? *tokensFile : std::string(root.directory()) + "/tokens.txt";
    const std::string tokensShown = tokensFile ? *tokensFile : "tokens.txt";
    {
        Notices notices;
        // Loading notices only become warnings; only a failed load stops the compile.
        if (const Result loaded = script->tokens.load(tokensPath.c_str(), &notices); !loaded)
            return only("unreadable-tokens", tokensShown,
                        loaded.reason().empty() ? "cannot be read"
                                                : "cannot be read: " + loaded.reason());
        for (const Notice& notice : notices)
            for (const std::string& line : debugLines(notice))
                printWarning(tokensShown, line);
    }

    std::string reason;
    const auto source =
        readContentFile(root, root.path(textName.c_str()), kMaxSourceBytes, &reason);
    if (!source)
        return only("unreadable-source", shownName(textName), "cannot be read: " + reason);
    const CompileResult result =
        script->compile(withCrLf(std::string(source->begin(), source->end())));
    const std::string& status = result.verdict().text;
    const bool compiled = result.ok();
    std::vector<Problem> problems;
    if (!compiled)
        problems.push_back({"compile", shownName(textName), status});
    // Unlike the editor's Save and Compile, a failed compile saves nothing:
    // the previous compiled script stays whole.
    if (!checkOnly && compiled) {
        Notices notices;
        const Result saved = script->save(root, name.c_str(), &notices);
        for (const Notice& notice : notices)
            for (const std::string& line : debugLines(notice))
                problems.push_back({"save", shown, line});
        // The reason from the result is added only when no notice already explained the failure.
        if (!saved && notices.empty())
            problems.push_back({"save", shown, "cannot be written: " + saved.reason()});
    }
    if (format == ReportFormat::json)
        return printFileReport(format, shown, problems);
    // The verdict once: on standard output when it is "Compilation: OK! "
    // (naming the script when checking, as checks often run over many), else
    // as the error line; failed saves on standard error too.
    if (compiled && checkOnly)
        std::printf("%s: %s\n", escapedText(shown).c_str(), status.c_str());
    else if (compiled)
        std::printf("%s\n", status.c_str());
    for (const Problem& problem : problems)
        printError(problem.subject, problem.reason);
    // Any compile or save problem gives kExitBadInput.
    return problems.empty() ? kExitOk : kExitBadInput;
}

void registerScriptCompileCommand(CLI::App& script, Commands& commands) {
    struct Arguments {
        std::vector<std::string> names;
        bool check = false;
        std::string format = "text";
        std::optional<std::string> tokensFile;
    };
    // Shared by the check and run lambdas, which read the values that parsing writes into it.
    auto arguments = std::make_shared<Arguments>();
    CLI::App* command = script.add_subcommand(
        "compile", "Compile tesf/BASE.txt and save NAME and its text as Save and Compile Script "
                   "does; print the "
                   "final status; unless it is \"Compilation: OK! \" save nothing and exit 1");
    command->add_option("NAME", arguments->names,
                        "The compiled script's file name in tesf (with --check: any "
                        "number, default every script whose .txt source is in tesf)");
    command->add_flag("--check", arguments->check,
                      "Compile only: print the verdict and set the exit code, write nothing");
    addReportFormatOption(*command, arguments->format, "the verdict on stdout",
                          "one record per script on stdout");
    command
        ->add_option("--tokens", arguments->tokensFile,
                     "The instruction table (default: the content root's tokens.txt)")
        ->type_name("FILE");
    auto check = [arguments] {
        // Without --check exactly one name is allowed; with --check any number, including none.
        if (!arguments->check && arguments->names.size() != 1)
            return usageError("script compile takes one NAME (several, or none for every "
                              "script, only with --check)");
        for (const std::string& name : arguments->names)
            if (checkBareName(name, "tesf") != kExitOk)
                return kExitUsage;
        return kExitOk;
    };
    auto run = [arguments](const ContentRoot& root) {
        const ReportFormat format = reportFormatOf(arguments->format);
        std::vector<std::string> names = arguments->names;
        // A single name is compiled in this process and prints its own report.
        if (names.size() == 1)
            return scriptCompile(root, names[0], arguments->tokensFile, arguments->check, format);
        if (names.empty())
            names = contentFiles(root, "tesf", ".txt", ".tesf");
        // Each script in a run of its own, on every core.
        std::vector<std::vector<std::string>> runs;
        std::vector<std::string> shown;
        for (const std::string& name : names) {
            // Each run repeats the root, --check, the format and any --tokens, so every script is
            // checked the same way.
            runs.push_back({"--root", root.directory(), "script", "compile", "--check", "--format",
                            arguments->format});
            if (arguments->tokensFile) {
                runs.back().push_back("--tokens");
                runs.back().push_back(*arguments->tokensFile);
            }
            // "--" last before the name: a name may start with '-'.
            runs.back().push_back("--");
            runs.back().push_back(name);
            shown.push_back("tesf/" + name);
        }
        // Runs each argument list with its shown name and gathers the results in the chosen
        // format.
        return runEach(runs, shown, format);
    };
    commands.push_back({command, check, run});
}

int scriptDump(const ContentRoot& root, const std::string& name) {
    auto script = std::make_unique<Script>();
    const ScriptLoad loaded = loadScript(root, *script, name);
    // loadScript has already reported why the blocks could not be read.
    if (!loaded.blocksRead)
        return kExitBadInput;
    std::printf("script: %s\n", name.c_str());
    dumpBlock("first block", script->firstBlock);
    dumpBlock("second block", script->secondBlock);
    // Modules without instructions are skipped.
    for (std::int32_t m = 0; m < kModuleCount; ++m)
        if (script->modules[m].count > 0)
            dumpBlock(("module " + std::to_string(m)).c_str(), script->modules[m]);
    // A damaged script is still printed, then the exit code marks it bad.
    return loaded.damaged ? kExitBadInput : kExitOk;
}

void registerScriptDumpCommand(CLI::App& script, Commands& commands) {
    auto name = std::make_shared<std::string>();
    CLI::App* command =
        script.add_subcommand("dump", "Print every block and instruction of a compiled script");
    command->add_option("NAME", *name, "The compiled script's file name in tesf")->required();
    // The check lambda validates the name before the run lambda uses it against the content root.
    commands.push_back({command, [name] { return checkBareName(*name, "tesf"); },
                        [name](const ContentRoot& root) { return scriptDump(root, *name); }});
}

} // namespace tolm
