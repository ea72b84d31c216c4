// Recovery snapshots: their file, and the editor writing, removing and
// restoring them.

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstring>

#include "editor_fixture.h"
#include "tilemap/map_file.h"
#include "map_editor_lib/recovery.h"

using namespace map_editor_ids;
namespace fs = std::filesystem;

namespace {

RecoverySnapshot sample() {
    TileMap map;
    map.create(3, 2);
    RecoverySnapshot snapshot;
    snapshot.hasMap = true;
    snapshot.mapName = "town.temf";
    snapshot.mapFile = map.fileBytes();
    snapshot.scriptName = "town.tesf";
    snapshot.scriptText = "# town\r\nbegin\r\n";
    snapshot.scriptModified = true;
    return snapshot;
}

ModalAnswers::Answer pressNamed(const QString& text, QString* question = nullptr) {
    return [text, question](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        if (question != nullptr)
            *question = box->text();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == text) {
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
        box->reject();
    };
}

} // namespace

TEST(RecoverySnapshotFile, RoundTripsAndRefusesEveryDamageWhole) {
    const RecoverySnapshot snapshot = sample();
    const std::vector<std::uint8_t> bytes = encodeSnapshot(snapshot);
    RecoverySnapshot read;
    ASSERT_TRUE(decodeSnapshot(bytes, read));
    EXPECT_TRUE(read.hasMap);
    EXPECT_EQ(read.mapName, snapshot.mapName);
    EXPECT_EQ(read.mapFile, snapshot.mapFile);
    EXPECT_EQ(read.scriptName, snapshot.scriptName);
    EXPECT_EQ(read.scriptText, snapshot.scriptText);
    EXPECT_TRUE(read.scriptModified);

    // Cut anywhere, or any byte changed: refused, and the target untouched.
    RecoverySnapshot untouched;
    untouched.mapName = "kept";
    for (std::size_t size : {std::size_t(0), std::size_t(10), bytes.size() / 2, bytes.size() - 1}) {
        RecoverySnapshot target = untouched;
        EXPECT_FALSE(decodeSnapshot(std::span(bytes).first(size), target)) << "cut to " << size;
        EXPECT_EQ(target.mapName, "kept");
    }
    for (std::size_t at = 0; at < bytes.size(); at += 7) {
        std::vector<std::uint8_t> damaged = bytes;
        damaged[at] ^= 0x5a;
        RecoverySnapshot target = untouched;
        EXPECT_FALSE(decodeSnapshot(damaged, target)) << "byte " << at;
        EXPECT_EQ(target.mapName, "kept");
    }
    // Whole but unusable: names leaving their folders, a map cut short.
    for (const auto& change : std::vector<std::function<void(RecoverySnapshot&)>>{
             [](RecoverySnapshot& s) { s.mapName = "../../etc/x"; },
             [](RecoverySnapshot& s) { s.scriptName = "a\\b.tesf"; },
             [](RecoverySnapshot& s) { s.mapFile.pop_back(); },
             [](RecoverySnapshot& s) { s.scriptText.push_back('\0'); }}) {
        RecoverySnapshot bad = snapshot;
        change(bad);
        EXPECT_FALSE(decodeSnapshot(encodeSnapshot(bad), read));
    }
}

class RecoveryTest : public EditorTest {
protected:
    bool exists(const std::string& name) const {
        return fs::exists(start.path() / "recovery" / name);
    }
    void paintCorner() {
        ASSERT_NO_FATAL_FAILURE(openPalette());
        pick(0, 0);
        clickMap(5, 5);
        ASSERT_TRUE(window->mapModified());
    }
};

TEST_F(RecoveryTest, WrittenAfterAStrokeNeverDuringOneAndRemovedBySave) {
    window->setSnapshotDelay(30);
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    pick(0, 0);
    auto* timer = window->findChild<QTimer*>("snapshotTimer");
    ASSERT_NE(timer, nullptr);
    int fired = 0;
    QObject::connect(timer, &QTimer::timeout, [&fired] { ++fired; });

    QTest::mousePress(view->window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseMove(view->window(), QPoint(40, 5));
    window->setMapModified(true); // a snapshot is due while the stroke goes on
    ASSERT_TRUE(waitFor([&] { return fired >= 3; }, "the snapshot timer to fire during a stroke"));
    window->waitForSnapshots();
    EXPECT_FALSE(exists("untitled.snapshot")) << "written in the middle of a stroke";
    QTest::mouseRelease(view->window(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 5));
    ASSERT_TRUE(waitFor([&] { return exists("untitled.snapshot"); }, "the snapshot after the stroke"));
    window->waitForSnapshots();

    RecoverySnapshot snapshot;
    ASSERT_TRUE(readSnapshot(start.root(), "untitled.snapshot", snapshot));
    EXPECT_TRUE(snapshot.mapName.empty());
    MapFileDescription map;
    ASSERT_TRUE(parseMapFile(snapshot.mapFile, map));
    ASSERT_EQ(map.records.size(), 1u);
    EXPECT_EQ(map.records[0].name, "teif\\tiles\\0_0.bmp");
    EXPECT_EQ(map.records[0].cellsPresent, 2u);

    {
        ModalAnswers answers({typeFileName("saved.temf")});
        key(Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(answers.seen(), 1);
    }
    window->waitForSnapshots();
    EXPECT_FALSE(exists("untitled.snapshot"));
    // Named after the map once it has a name; undoing back to the save removes it.
    clickMap(100, 5);
    ASSERT_TRUE(waitFor([&] { return exists("saved.temf.snapshot"); }, "the named snapshot"));
    key(Qt::Key_Z, Qt::ControlModifier);
    window->waitForSnapshots();
    EXPECT_FALSE(exists("saved.temf.snapshot"));
    EXPECT_TRUE(fs::is_empty(start.path() / "recovery"));
}

TEST_F(RecoveryTest, TheSnapshotWaitsTheWholeDelayAfterTheLastEdit) {
    ASSERT_NO_FATAL_FAILURE(newMap("4", "4"));
    constexpr int kDelay = 1000;
    window->setSnapshotDelay(kDelay);
    auto* timer = window->findChild<QTimer*>("snapshotTimer");
    ASSERT_NE(timer, nullptr);
    int fired = 0;
    QObject::connect(timer, &QTimer::timeout, [&fired] { ++fired; });

    // Two edits 300 ms apart: the countdown the first started runs down
    // before the delay after the second has passed.
    window->setMapModified(true);
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    ASSERT_TRUE(waitFor([&] { return sinceFirst.elapsed() >= 300; }, "300 ms after the first edit"));
    if (fired > 0)
        GTEST_SKIP() << "the machine stalled past the whole delay before the second edit";
    const auto secondEdit = fs::file_time_type::clock::now();
    window->setMapModified(true);
    ASSERT_TRUE(waitFor([&] { return exists("untitled.snapshot"); }, "the snapshot"));
    window->waitForSnapshots();
    // File times may lag the clock by a tick: 20 ms of slack.
    const auto written = fs::last_write_time(start.path() / "recovery" / "untitled.snapshot");
    EXPECT_GE(written, secondEdit + std::chrono::milliseconds(kDelay - 20))
        << "written "
        << std::chrono::duration_cast<std::chrono::milliseconds>(written - secondEdit).count()
        << " ms after the last edit";
}

TEST_F(RecoveryTest, RestoreDiscardAndLaterAtStartAndADamagedSnapshotLeftAlone) {
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    ASSERT_NO_FATAL_FAILURE(paintCorner());
    window->setMapModified(false);
    ASSERT_NO_FATAL_FAILURE(newMap("4", "4"));

    // A painted 10 x 10 map, as the editor would have kept it.
    editedMap.create(10, 10);
    ASSERT_TRUE(
        editedMap.selectBrushImage(start.root(), "teif\\tiles\\1_0.bmp", 0, kMapEditorLoading));
    editedMap.paintTile(9, 9);
    RecoverySnapshot snapshot;
    snapshot.hasMap = true;
    snapshot.mapName = "town.temf";
    snapshot.mapFile = editedMap.fileBytes();
    ASSERT_TRUE(writeSnapshot(start.root(), "later.snapshot", encodeSnapshot(snapshot)));
    ASSERT_TRUE(writeSnapshot(start.root(), "thrown.snapshot", encodeSnapshot(snapshot)));
    const std::vector<std::uint8_t> damaged = {'T', 'O', 'L', 'M', 1, 2, 3};
    writeBytes(start.file("recovery/bad.snapshot"), damaged);
    snapshot.scriptName = "town.tesf";
    snapshot.scriptText = "# restored\r\n";
    snapshot.scriptModified = true;
    ASSERT_TRUE(writeSnapshot(start.root(), "town.temf.snapshot", encodeSnapshot(snapshot)));
    editedMap.create(4, 4);

    QString question;
    QString error;
    // In name order: bad (reported), later, thrown, town.temf.
    ModalAnswers answers({pressButton(QMessageBox::Ok, &error), pressNamed("Later"),
                          pressNamed("Discard"), pressNamed("Restore", &question)});
    EXPECT_TRUE(window->offerRecovery());
    EXPECT_EQ(answers.seen(), 4);
    EXPECT_TRUE(error.contains("recovery/bad.snapshot")) << error.toStdString();
    EXPECT_NE(start.log().find("Could not read the recovery snapshot recovery/bad.snapshot"),
              std::string::npos);
    EXPECT_EQ(readBytes(start.file("recovery/bad.snapshot")), damaged);
    EXPECT_TRUE(exists("later.snapshot"));
    EXPECT_FALSE(exists("thrown.snapshot"));
    EXPECT_TRUE(question.contains("town.temf")) << question.toStdString();

    ASSERT_EQ(editedMap.width, 10u);
    EXPECT_STREQ(editedMap.cell(0, 9, 9)->name, "teif\\tiles\\1_0.bmp");
    EXPECT_STREQ(editedMap.fileName, "town.temf");
    EXPECT_TRUE(window->mapModified());
    EXPECT_EQ(window->windowTitle(), "Tolm Editor 2.1 -- town.temf *");
    EXPECT_STREQ(script.name, "town.tesf");
    EXPECT_EQ(window->scriptEditor()->editorText(), "# restored\r\n");
    EXPECT_TRUE(window->scriptEditor()->modified());

    // Saving the restored map and its script leaves nothing to recover.
    window->command(kSave);
    window->command(kSaveAndCompileScript);
    window->waitForSnapshots();
    EXPECT_FALSE(window->mapModified());
    EXPECT_FALSE(exists("town.temf.snapshot"));
    TileMap saved;
    ASSERT_TRUE(saved.load(start.root(), "town.temf", kMapEditorLoading));
    EXPECT_STREQ(saved.cell(0, 9, 9)->name, "teif\\tiles\\1_0.bmp");
    EXPECT_TRUE(exists("later.snapshot")) << "left for later";
}
