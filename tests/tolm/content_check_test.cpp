// Whole content trees in one step (map check and script compile --check over
// many files, with JSON records for CI), image export to PNG, and the
// progress line of long commands.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <filesystem>

#include "content_builder.h"
#include "test_support.h"
#include "tolm_runner.h"

namespace {

namespace fs = std::filesystem;

// kGreen is in no source bitmap here; it is expected only where the sheet export draws over the
// frames.
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kCyan{0, 255, 255};
constexpr Rgb kGreen{0, 255, 0};

// temf/good.temf, and temf/bad.temf whose image is gone; a stray file.
void writeTwoMaps(const TempStartDirectory& root) {
    writeSolidBitmap(root.file("teif/t/red.bmp"), 32, 32, kRed);
    // gone.bmp must exist while bad.temf is built, because saveMap reads each image; removing it
    // afterwards leaves the map naming an image that no longer exists.
    writeSolidBitmap(root.file("teif/t/gone.bmp"), 32, 32, kRed);
    saveMap(root.root(), "good.temf", 2, 1, {{0, 0, 0, "teif\\t\\red.bmp"}});
    saveMap(root.root(), "bad.temf", 2, 1, {{0, 1, 0, "teif\\t\\gone.bmp"}});
    fs::remove(root.file("teif/t/gone.bmp"));
    // A file in temf that is not a map is expected to get no record when every map is checked.
    writeText(root.file("temf/notes.txt"), "not a map");
}

TEST(TolmContentCheck, MapCheckOfEveryMapGivesOneRecordEach) {
    TempStartDirectory root;
    writeTwoMaps(root);
    // With no names, every map in temf is checked.
    RunResult result = runTolm(root.path(), {"map", "check", "--format", "json"});
    EXPECT_EQ(result.exitCode, 1) << describe(result);
    // Records come one per line, sorted by name, so bad comes before good; the JSON string doubles
    // each backslash of the engine name.
    EXPECT_EQ(result.out,
              "{\"name\":\"temf/bad.temf\",\"ok\":false,\"problems\":[{\"kind\":\"missing-image\","
              "\"reason\":\"temf/bad.temf: layer 0: the image teif\\\\t\\\\gone.bmp does not "
              "exist\"}]}\n"
              "{\"name\":\"temf/good.temf\",\"ok\":true,\"problems\":[]}\n");
    // In JSON mode the problem goes only into its record, not onto standard error.
    EXPECT_EQ(result.err, "");

    // Names given: in their order, each map's lines whole.
    result = runTolm(root.path(), {"map", "check", "good.temf", "bad.temf", "good.temf"});
    EXPECT_EQ(result.exitCode, 1) << describe(result);
    // A name given twice is checked and reported twice, not merged.
    EXPECT_EQ(result.out, "temf/good.temf: no problems found\n"
                          "temf/bad.temf: 1 problem\n"
                          "temf/good.temf: no problems found\n");
    // Text mode prints the problem count on standard output and the problem itself on standard
    // error, after the tolm: prefix.
    EXPECT_EQ(result.err,
              "tolm: temf/bad.temf: layer 0: the image teif\\t\\gone.bmp does not exist\n");

    result = runTolm(root.path(), {"map", "check", "good.temf", "good.temf"});
    // Without a bad map among the names, the exit code is 0.
    EXPECT_EQ(result.exitCode, 0) << describe(result);
}

TEST(TolmContentCheck, CompileCheckWritesNothingAndReportsEachScript) {
    TempStartDirectory root;
    writeBytes(root.file("tokens.txt"), readBytes(fixturePath("tolm/script/tokens.txt")));
    const auto source = readBytes(fixturePath("tolm/script/level.txt"));
    writeBytes(root.file("tesf/good.txt"), source);
    // bogus is not a known token, so compiling fails at that line; the message shows the line's
    // words run together as bogus12.
    writeText(root.file("tesf/bad.txt"), "first\r\nsay \"a\"\r\nbogus 12\r\nclose\r\n");

    // The name given is the compiled .tesf, though only the .txt source exists; the message below
    // names the .txt.
    RunResult result = runTolm(root.path(), {"script", "compile", "--check", "good.tesf"});
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    // Output must match byte for byte, including the space after OK!.
    EXPECT_EQ(result.out, "tesf/good.tesf: Compilation: OK! \n");
    EXPECT_EQ(result.err, "");
    // The verdict is printed once.
    result = runTolm(root.path(), {"script", "compile", "--check", "bad.tesf"});
    EXPECT_EQ(result.exitCode, 1) << describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tolm: tesf/bad.txt: Compilation fault. Could not compile bogus12\n");

    // With no names, every script is checked, giving one record each in name order.
    result = runTolm(root.path(), {"script", "compile", "--check", "--format", "json"});
    EXPECT_EQ(result.exitCode, 1) << describe(result);
    EXPECT_EQ(result.out, "{\"name\":\"tesf/bad.tesf\",\"ok\":false,\"problems\":[{\"kind\":"
                          "\"compile\",\"reason\":\"tesf/bad.txt: Compilation fault. Could not "
                          "compile bogus12\"}]}\n"
                          "{\"name\":\"tesf/good.tesf\",\"ok\":true,\"problems\":[]}\n");
    // --check writes no .tesf for either script and leaves the source unchanged.
    EXPECT_FALSE(fs::exists(root.file("tesf/good.tesf")));
    EXPECT_FALSE(fs::exists(root.file("tesf/bad.tesf")));
    EXPECT_EQ(readBytes(root.file("tesf/good.txt")), source);
}

// The names the JSON records stand for: "name", or the bytes of
// "name_bytes" when it is there. Every line must parse as a JSON object.
std::vector<std::string> recordNames(const std::string& out) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        // Without a final line feed, the rest of out is taken as the last line, so the loop still
        // ends.
        EXPECT_NE(end, std::string::npos) << "the last record has no line feed";
        const std::string line = out.substr(start, end - start);
        start = end == std::string::npos ? out.size() : end + 1;
        // fromJson reports failure only through error, so each line is checked on its own before
        // its fields are read.
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray(line.data(), qsizetype(line.size())), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError)
            << error.errorString().toStdString() << " in " << line;
        EXPECT_TRUE(document.isObject()) << line;
        const QJsonObject record = document.object();
        EXPECT_TRUE(record.value("ok").isBool()) << line;
        EXPECT_TRUE(record.value("problems").isArray()) << line;
        for (const QJsonValue problem : record.value("problems").toArray()) {
            EXPECT_TRUE(problem.toObject().value("kind").isString()) << line;
            EXPECT_TRUE(problem.toObject().value("reason").isString()) << line;
        }
        // A name such as \xff\xfe-latin\xe9 is not UTF-8, so only the hex in name_bytes gives back
        // its exact bytes to compare with the file names written.
        const QByteArray name = record.contains("name_bytes")
                                    ? QByteArray::fromHex(record.value("name_bytes").toString().toLatin1())
                                    : record.value("name").toString().toUtf8();
        names.emplace_back(name.constData(), std::size_t(name.size()));
    }
    return names;
}

TEST(TolmContentCheck, JsonRecordsParseAndNameEveryFileWhateverItsName) {
    // Names that are not UTF-8, hold control characters, quotes, a
    // backslash; a map whose image name is not UTF-8 either.
    TempStartDirectory root;
    writeBytes(root.file("tokens.txt"), readBytes(fixturePath("tolm/script/tokens.txt")));
    const std::vector<std::string> hostile = {"plain", "\xff\xfe-latin\xe9", "bell\x07\x1b[2J",
                                              "q\"uote", "back\\slash", "tab\there",
                                              "caf\xc3\xa9"};
    std::vector<std::string> maps;
    std::vector<std::string> scripts;
    for (const std::string& base : hostile) {
        // Five bytes of text can't be a valid map, so each name gets a failing record.
        writeText(root.file("temf/" + base + ".temf"), "short");
        maps.push_back("temf/" + base + ".temf");
        // Every script holds the unknown bogus token, so each gets a failing record too.
        writeText(root.file("tesf/" + base + ".txt"), "first\r\nbogus 12\r\nclose\r\n");
        scripts.push_back("tesf/" + base + ".tesf");
    }
    writeSolidBitmap(root.file("teif/t/\xff.bmp"), 32, 32, kRed);
    saveMap(root.root(), "image.temf", 1, 1, {{0, 0, 0, "teif\\t\\\xff.bmp"}});
    // Removing the image after the map is built leaves a problem whose reason holds the byte \xff.
    fs::remove(root.file("teif/t/\xff.bmp"));
    maps.push_back("temf/image.temf");
    // std::string compares bytes as unsigned, so names led by \xff sort after ASCII ones, matching
    // the order expected of the records.
    std::sort(maps.begin(), maps.end());
    std::sort(scripts.begin(), scripts.end());

    const RunResult checked = runTolm(root.path(), {"map", "check", "--format", "json"});
    EXPECT_EQ(checked.exitCode, 1) << describe(checked);
    EXPECT_EQ(recordNames(checked.out), maps) << checked.out;
    const RunResult compiled =
        runTolm(root.path(), {"script", "compile", "--check", "--format", "json"});
    EXPECT_EQ(compiled.exitCode, 1) << describe(compiled);
    EXPECT_EQ(recordNames(compiled.out), scripts) << compiled.out;
    // One name alone gives its record too.
    const RunResult one =
        runTolm(root.path(), {"map", "check", "--format", "json", "\xff\xfe-latin\xe9.temf"});
    EXPECT_EQ(recordNames(one.out), std::vector<std::string>{"temf/\xff\xfe-latin\xe9.temf"});

    // Text output shows control characters in names escaped, as map info does.
    const RunResult text = runTolm(root.path(), {"map", "check"});
    // Any byte below 0x20 except line feed, and DEL, counts as raw, so the tab in tab\there must
    // be escaped as well.
    for (const std::string& output : {text.out, text.err})
        for (const char c : output)
            EXPECT_FALSE((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f)
                << "raw control character in: " << output;
    // BEL and ESC appear as \x07 and \x1b escapes, while the printable [2J stays as it is.
    EXPECT_NE(text.err.find("tolm: temf/bell\\x07\\x1b[2J.temf: "), std::string::npos) << text.err;
}

// Assumes four channels, as readPicture gives RGBA; byte 3 of each pixel is alpha.
std::uint8_t alphaAt(const tolm::PngPicture& picture, std::uint32_t x, std::uint32_t y) {
    return picture.pixels[(std::size_t(y) * picture.width + x) * 4 + 3];
}

TEST(TolmImageExport, AFrameOrTheSheetWithTransparencyKept) {
    TempStartDirectory root;
    // 64 x 32: yellow | cyan, the top-left pixel magenta (transparent).
    writeBytes(root.file("two.bmp"), bitmapBytes(64, 32, [](std::uint32_t x, std::uint32_t y) {
                   return x == 0 && y == 0 ? kMagenta : x < 32 ? kYellow : kCyan;
               }));
    // The frames split the 64-wide bitmap in fractional halves, so frame 0 covers x 0 to 31 and
    // frame 1 covers x 32 to 63.
    ASSERT_EQ(runTolm(root.path(), {"image", "convert", "two.bmp", "two.teif", "--frame",
                                    "0,0,0.5,1", "--frame", "0.5,0,1,1"})
                  .exitCode,
              0);

    // Exporting frame 1 alone gives a 32 x 32 picture, cyan from corner to corner.
    RunResult result = runTolm(root.path(), {"image", "export", "two.teif", "f1.png", "--frame", "1"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    tolm::PngPicture picture = readPicture(root.file("f1.png"));
    ASSERT_EQ(picture.width, 32u);
    ASSERT_EQ(picture.height, 32u);
    EXPECT_EQ(pixelAt(picture, 0, 0), kCyan);
    EXPECT_EQ(pixelAt(picture, 31, 31), kCyan);

    result = runTolm(root.path(), {"image", "export", "two.teif", "f0.png", "--frame", "0"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    picture = readPicture(root.file("f0.png"));
    // The magenta top-left pixel of frame 0 comes out with alpha 0, while its neighbour stays
    // opaque yellow.
    EXPECT_EQ(alphaAt(picture, 0, 0), 0);
    EXPECT_EQ(alphaAt(picture, 1, 0), 255);
    EXPECT_EQ(pixelAt(picture, 1, 0), kYellow);

    // Without --frame, the whole 64 x 32 sheet is exported.
    result = runTolm(root.path(), {"image", "export", "two.teif", "sheet.png"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    picture = readPicture(root.file("sheet.png"));
    ASSERT_EQ(picture.width, 64u);
    ASSERT_EQ(picture.height, 32u);
    // Corners and edge pixels of both frames, including the magenta (0, 0), are expected green in
    // the sheet, drawn over the frame colours.
    for (const auto& [x, y] : {std::pair{0u, 0u}, {31u, 10u}, {32u, 10u}, {63u, 31u}, {40u, 0u}})
        EXPECT_EQ(pixelAt(picture, x, y), kGreen) << x << ", " << y;
    // Pixels one in from the edges keep their frame's colour.
    EXPECT_EQ(pixelAt(picture, 1, 1), kYellow);
    EXPECT_EQ(pixelAt(picture, 33, 1), kCyan);

    // Frames count from 0, so frame 2 of a two-frame image is refused.
    EXPECT_TRUE(failedWithMessage(
        runTolm(root.path(), {"image", "export", "two.teif", "x.png", "--frame", "2"}),
        "has no frame 2 (it has 2 frames)"));
    // A negative frame is refused with exit code 2.
    EXPECT_EQ(
        runTolm(root.path(), {"image", "export", "two.teif", "x.png", "--frame", "-1"}).exitCode, 2);
    // Neither refusal leaves an x.png behind.
    EXPECT_FALSE(fs::exists(root.file("x.png")));
}

// Long commands draw a progress line on a terminal (script(1) gives the
// command one) and nothing otherwise.
TEST(TolmProgress, ShownOnATerminalOnly) {
    TempStartDirectory root;
    writeSolidBitmap(root.file("teif/t/red.bmp"), 32, 32, kRed);
    // A 4 x 4 map gives map render some work to show progress for.
    saveMap(root.root(), "test.temf", 4, 4, {{0, 0, 0, "teif\\t\\red.bmp"}});
    const std::string command =
        std::string(TOLM_EXECUTABLE) + " map render test.temf out.png";
    // script -q stays quiet, -e returns tolm's exit code and -c runs the command on a
    // pseudo-terminal, with /dev/null as the typescript file.
    const RunResult onTerminal =
        runProgram("/usr/bin/script", {"-qec", command, "/dev/null"}, root.path());
    ASSERT_EQ(onTerminal.exitCode, 0) << describe(onTerminal);
    // Under script, whatever tolm writes to the terminal reaches out, so the progress line is
    // looked for there.
    EXPECT_NE(onTerminal.out.find("rendering ["), std::string::npos) << onTerminal.out;
    // \r\033[K returns to the start of the line and erases it, clearing the progress line when
    // rendering ends.
    EXPECT_NE(onTerminal.out.find("\r\033[K"), std::string::npos) << onTerminal.out; // cleared

    const RunResult piped = runTolm(root.path(), {"map", "render", "test.temf", "out.png"});
    ASSERT_EQ(piped.exitCode, 0) << describe(piped);
    // Without a terminal nothing is drawn, so standard error stays empty.
    EXPECT_EQ(piped.err, "");
}

} // namespace
