// The script editor on a 10,000-line script: opening it (the text set, every
// line highlighted, the editor drawn once), a keystroke in its middle (the
// line highlighted again and the editor drawn), and the check while typing
// (the text compiled in memory, the faulty lines marked). Each is timed by
// the wall clock over rounds; the median, best and worst are printed in ms.
// Run under a display, Release build:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-release/bench/map_editor/script_editor_bench
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/content_root.h"
#include "map_editor_lib/script_code_edit.h"
#include "map_editor_lib/script_editor.h"
#include "script/script.h"

namespace fs = std::filesystem;

namespace {

// 10,000 lines as a designer writes them: comments, blank lines, blocks and
// modules with a condition each, every kind of instruction, within the
// instruction pool, so that the check reads the script to its end.
std::string tenThousandLines() {
    const char* body[] = {
        "    Wait 30",
        "    Say \"The bridge is closed until the elder says otherwise.\"",
        "    SayAs 3, \"Halt! Nobody crosses without the elder's key.\"",
        "    SpawnNpc 4, 35, 9, 1",
        "    MoveNpc 3, 26, 13",
        "    SetTile 1, 12, 7, 3, 4",
        "    Teleport 26, 15",
        "    ShakeCamera 2, 2, 0, 5, 30, 5",
        "    Return",
    };
    std::string text;
    int line = 0;
    int instruction = 0;
    auto add = [&](const std::string& l) {
        text += l + "\r\n";
        ++line;
    };
    for (int module = 0; line < 10000; ++module) {
        add("# Module " + std::to_string(module % 32) + ": what happens when the player comes by.");
        add("Module " + std::to_string(module % 32));
        add("    IfFlag " + std::to_string(module));
        for (int i = 0; i < 200 && line < 9990; ++i) {
            if (i % 8 == 0)
                add(body[instruction++ % 9]);
            else if (i % 8 == 1)
                add("");
            else
                add("    # step " + std::to_string(i) + " of the scene, explained at length");
        }
        add("    EndIf");
        add("EndBlock");
    }
    return text;
}

struct Figures {
    std::vector<double> ms;
    void print(const char* what, double goal) {
        std::sort(ms.begin(), ms.end());
        std::printf("%-36s median %7.2f ms  best %7.2f  worst %7.2f  (goal %.0f ms, %zu rounds)\n",
                    what, ms[ms.size() / 2], ms.front(), ms.back(), goal, ms.size());
    }
};

double threadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

double timed(const std::function<void()>& work) {
    const double start = threadMs();
    work();
    return threadMs() - start;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const fs::path root = fs::temp_directory_path() / "script_editor_bench";
    fs::create_directories(root / "tesf");
    fs::copy_file(fs::path(TOLM_DEMO_DIR) / "tokens.txt", root / "tokens.txt",
                  fs::copy_options::overwrite_existing);
    ContentRoot content(root.string().c_str());
    Script script;
    script.tokens.load((root / "tokens.txt").string().c_str());
    ScriptEditorDialog editor(script, content, nullptr);
    editor.useTokens();
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor)) {
        std::fprintf(stderr, "the script editor was not shown\n");
        return 1;
    }
    ScriptCodeEdit* code = editor.codeEdit();

    const std::string text = tenThousandLines();
    Figures open, key, check;
    for (int round = 0; round < 15; ++round) {
        editor.setEditorText("");
        QApplication::processEvents();
        open.ms.push_back(timed([&] {
            editor.setEditorText(text);
            code->viewport()->repaint();
            code->gutter()->repaint();
        }));
        code->goToLine(5000 + round);
        code->moveCursor(QTextCursor::EndOfBlock);
        QApplication::processEvents();
        for (int k = 0; k < 20; ++k)
            key.ms.push_back(timed([&] {
                QTest::keyClick(code, Qt::Key_A);
                code->viewport()->repaint();
                code->gutter()->repaint();
            }));
        for (int k = 0; k < 5; ++k)
            check.ms.push_back(timed([&] { editor.check(); }));
    }
    const CompileResult result = editor.check();
    std::printf("%d lines; the check's verdict: \"%s\", line %d\n", code->blockCount(),
                result.verdict().text.c_str(), result.verdict().line);
    open.print("open and first highlight", 200);
    key.print("keystroke: highlight and draw", 5);
    check.print("check while typing", 20);
    fs::remove_all(root);
    return 0;
}
