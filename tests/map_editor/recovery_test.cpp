// Recovery snapshots: their file, and the editor writing, removing and
// restoring them.

#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <chrono>
#include <cstring>

#include "editor_fixture.h"
#include "foundation_gui/recovery_keeper.h"
#include "map_editor_lib/recovery.h"
#include "tilemap/map_file.h"

using namespace map_editor_ids;
namespace fs = std::filesystem;

namespace {

// Builds a 3 x 2 map's bytes plus a script with CRLF line ends and one multibyte UTF-8 character,
// marking only the script as modified. The round trip below compares each field set here, so a
// field not set here goes unchecked.
RecoverySnapshot sample() {
    TileMap map;
    map.create(3, 2);
    RecoverySnapshot snapshot;
    snapshot.hasMap = true;
    snapshot.mapName = "town.temf";
    snapshot.mapFile = map.fileBytes();
    snapshot.scriptName = "town.tesf";
    snapshot.scriptText = "# town\r\nbegin \xe2\x82\xac\r\n"; // UTF-8, a euro sign included
    snapshot.scriptModified = true;
    return snapshot;
}

// Views the string's characters as bytes without copying, so the span is valid only while text
// lives. At the call that wraps a temporary string, the temporary lasts until the end of that full
// expression, which covers the recoveryBaseOf call.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Returns an answer for ModalAnswers: it takes the modal as a QMessageBox, optionally copies its
// text into *question, and clicks the first button whose text equals text exactly. The QString
// behind question must outlive the answer, so callers declare it before the ModalAnswers scope.
ModalAnswers::Answer pressNamed(const QString& text, QString* question = nullptr) {
    return [text, question](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A failed assertion here returns from this lambda only, not from the test.
        ASSERT_NE(box, nullptr);
        if (question != nullptr)
            *question = box->text();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == text) {
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
        // Rejecting closes the box, so the call that opened it returns instead of waiting on a
        // modal nobody answers.
        box->reject();
    };
}

// A snapshot of unsaved changes to the map name, started from base.
RecoverySnapshot changedMap(const std::string& name, TileMap& map, const RecoveryBase& base) {
    RecoverySnapshot snapshot;
    snapshot.hasMap = true;
    snapshot.mapModified = true;
    snapshot.mapName = name;
    snapshot.mapFile = map.fileBytes();
    // The only base is the map's, and no script fields are set. Restore therefore weighs only
    // temf/<name> against this base, which the overwrite test below exploits by changing that file
    // after planting.
    snapshot.bases = {base};
    return snapshot;
}

// The snapshot of an editor that no longer runs: its instance has no owner file.
std::string deadSnapshotName(char tag) {
    // With tag 'b' this gives the program name, a dash, fifteen zeros, 'b' and ".snapshot".
    // Because the names share everything up to the tag, they sort a < b < c < d, which fixes the
    // order in which the restore test is asked about them.
    return std::string(kMapEditorProgram) + "-" + std::string(15, '0') + tag + ".snapshot";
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
    // Prefixes of length 0, 10, half and all but the last byte. span.first views each prefix
    // without copying the bytes.
    for (std::size_t size : {std::size_t(0), std::size_t(10), bytes.size() / 2, bytes.size() - 1}) {
        RecoverySnapshot target = untouched;
        EXPECT_FALSE(decodeSnapshot(std::span(bytes).first(size), target)) << "cut to " << size;
        // A refused decode must leave the target exactly as it was, not half filled.
        EXPECT_EQ(target.mapName, "kept");
    }
    // Each copy damages one byte, stepping by 7. For a 100-byte encoding that is bytes 0, 7, …,
    // 98, fifteen cases. XOR with a nonzero mask always changes the byte.
    for (std::size_t at = 0; at < bytes.size(); at += 7) {
        std::vector<std::uint8_t> damaged = bytes;
        damaged[at] ^= 0x5a;
        RecoverySnapshot target = untouched;
        EXPECT_FALSE(decodeSnapshot(damaged, target)) << "byte " << at;
        EXPECT_EQ(target.mapName, "kept");
    }
    // Whole but unusable: names leaving their folders, a map cut short, a
    // text that is not UTF-8.
    for (const auto& change : std::vector<std::function<void(RecoverySnapshot&)>>{
             [](RecoverySnapshot& s) { s.mapName = "../../etc/x"; },
             [](RecoverySnapshot& s) { s.scriptName = "a\\b.tesf"; },
             [](RecoverySnapshot& s) { s.mapFile.pop_back(); },
             [](RecoverySnapshot& s) { s.scriptText.push_back('\0'); },
             [](RecoverySnapshot& s) { s.scriptText += "\xe2\x82"; }}) {
        // Each change goes into a fresh copy of the sample. The encoder accepts it, so any refusal
        // comes from decodeSnapshot checking the content, not the framing. The last change leaves
        // the first two bytes of a three-byte sequence, like the one in the sample. read is reused
        // from the round trip and not checked after these failures.
        RecoverySnapshot bad = snapshot;
        change(bad);
        EXPECT_FALSE(decodeSnapshot(encodeSnapshot(bad), read));
    }
}

// The editor fixture, plus helpers for the start folder's recovery/ directory, for planting
// snapshots as a dead editor would have left them, and for writing map files together with their
// recorded bases.
class RecoveryTest : public EditorTest {
protected:
    fs::path recoveryFolder() const { return start.path() / "recovery"; }
    bool exists(const std::string& name) const { return fs::exists(recoveryFolder() / name); }
    // This editor's own snapshot file.
    std::string ownName() const { return window->document().recovery().keeper().snapshotFileName(); }
    bool ownSnapshot() const { return exists(ownName()); }
    // A decode failure is recorded as non-fatal and an empty snapshot is returned. Later
    // expectations then fail, instead of the test stopping here.
    RecoverySnapshot readOwn() const {
        RecoverySnapshot snapshot;
        EXPECT_TRUE(decodeSnapshot(readBytes((recoveryFolder() / ownName()).string()), snapshot));
        return snapshot;
    }
    // Picks the palette's first tile and clicks near the map view's top-left. The assertion
    // confirms the click counted as an edit.
    void paintCorner() {
        ASSERT_NO_FATAL_FAILURE(openPalette());
        pick(0, 0);
        clickMap(5, 5);
        ASSERT_TRUE(window->document().mapModified());
    }
    // A map file of columns x rows with one cell painted, in temf/name;
    // its base as the editor records it.
    RecoveryBase writeMap(const std::string& name, std::uint32_t columns, std::uint32_t rows,
                          const char* image) {
        // Paints one cell of a fresh map and writes it. The returned base is computed from exactly
        // these bytes, so it matches disk until something rewrites the file. The name uses a
        // backslash, the form the snapshot bases hold.
        TileMap map;
        map.create(columns, rows);
        EXPECT_TRUE(map.selectBrushImage(start.root(), image, 0, kMapEditorLoading));
        map.paintTile(0, 0);
        const std::vector<std::uint8_t> bytes = map.fileBytes();
        writeBytes(start.file("temf/" + name), bytes);
        return recoveryBaseOf(start.root(), "temf\\" + name, bytes);
    }
    void plant(const std::string& fileName, const RecoverySnapshot& snapshot) {
        // recovery/ may not exist yet; a planted file has no owner file beside it, so it reads as
        // a dead editor's.
        fs::create_directories(recoveryFolder());
        writeBytes((recoveryFolder() / fileName).string(), encodeSnapshot(snapshot));
    }
};

TEST_F(RecoveryTest, WrittenAfterAStrokeNeverDuringOneAndRemovedBySave) {
    window->document().recovery().setDelay(30);
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    ASSERT_NO_FATAL_FAILURE(openPalette());
    pick(0, 0);
    // The timer is found by object name, and each of its timeouts is counted, so the test can wait
    // until writes were due.
    auto* timer = window->findChild<QTimer*>("snapshotTimer");
    ASSERT_NE(timer, nullptr);
    int fired = 0;
    QObject::connect(timer, &QTimer::timeout, [&fired] { ++fired; });

    // The button is pressed and moved without release, so the stroke stays open while
    // setMapModified makes a snapshot due. Three timeouts give the timer several chances to write.
    QTest::mousePress(view->window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseMove(view->window(), QPoint(40, 5));
    window->document().setMapModified(true); // a snapshot is due while the stroke goes on
    ASSERT_TRUE(waitFor([&] { return fired >= 3; }, "the snapshot timer to fire during a stroke"));
    // Waiting for queued writes first means the absence below is not just a write still in flight.
    window->document().recovery().waitForWrites();
    EXPECT_FALSE(ownSnapshot()) << "written in the middle of a stroke";
    QTest::mouseRelease(view->window(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 5));
    ASSERT_TRUE(waitFor([&] { return ownSnapshot(); }, "the snapshot after the stroke"));
    window->document().recovery().waitForWrites();

    RecoverySnapshot snapshot = readOwn();
    EXPECT_TRUE(snapshot.mapName.empty());
    // An untitled map has neither a name nor a base file.
    EXPECT_TRUE(snapshot.bases.empty()) << "an untitled map started from no file";
    MapFileDescription map;
    ASSERT_TRUE(parseMapFile(snapshot.mapFile, map));
    ASSERT_EQ(map.records.size(), 1u);
    EXPECT_EQ(map.records[0].name, "teif\\tiles\\0_0.bmp");
    // The stroke from x 5 to x 40 painted two cells, so the single record holds 2.
    EXPECT_EQ(map.records[0].cellsPresent, 2u);
    // Its owner file names this process.
    const std::vector<std::uint8_t> ownerFile = readBytes(
        (recoveryFolder() / (window->document().recovery().keeper().store().owner().instance + ".owner")).string());
    const std::string owner(ownerFile.begin(), ownerFile.end());
    EXPECT_NE(owner.find("process " + std::to_string(::getpid()) + "\n"), std::string::npos)
        << owner;

    {
        // Ctrl+S on an untitled map shows one dialog, which typeFileName answers. Saving then
        // removes the snapshot.
        ModalAnswers answers({typeFileName("saved.temf")});
        key(Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(answers.seen(), 1);
    }
    window->document().recovery().waitForWrites();
    EXPECT_FALSE(ownSnapshot());
    // Then with the saved map as its base; undoing back to the save removes it.
    clickMap(100, 5);
    ASSERT_TRUE(waitFor([&] { return ownSnapshot(); }, "the named snapshot"));
    window->document().recovery().waitForWrites();
    snapshot = readOwn();
    EXPECT_EQ(snapshot.mapName, "saved.temf");
    ASSERT_EQ(snapshot.bases.size(), 1u);
    EXPECT_EQ(snapshot.bases[0].name, "temf\\saved.temf");
    EXPECT_TRUE(baseUnchanged(start.root(), snapshot.bases[0], 1u << 20));
    // Undo goes back to the saved state, so the map is unmodified and the snapshot is removed.
    key(Qt::Key_Z, Qt::ControlModifier);
    window->document().recovery().waitForWrites();
    EXPECT_FALSE(ownSnapshot());
}

TEST_F(RecoveryTest, TheSnapshotWaitsTheWholeDelayAfterTheLastEdit) {
    ASSERT_NO_FATAL_FAILURE(newMap("4", "4"));
    constexpr int kDelay = 1000;
    window->document().recovery().setDelay(kDelay);
    auto* timer = window->findChild<QTimer*>("snapshotTimer");
    ASSERT_NE(timer, nullptr);
    int fired = 0;
    QObject::connect(timer, &QTimer::timeout, [&fired] { ++fired; });

    // Two edits 300 ms apart: the countdown the first started runs down
    // before the delay after the second has passed.
    window->document().setMapModified(true);
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    ASSERT_TRUE(waitFor([&] { return sinceFirst.elapsed() >= 300; }, "300 ms after the first edit"));
    // If the timer fired already, the whole delay passed before the second edit and the two
    // behaviours cannot be told apart.
    if (fired > 0)
        GTEST_SKIP() << "the machine stalled past the whole delay before the second edit";
    // The time is taken on the file clock, so it compares directly with last_write_time.
    const auto secondEdit = fs::file_time_type::clock::now();
    window->document().setMapModified(true);
    ASSERT_TRUE(waitFor([&] { return ownSnapshot(); }, "the snapshot"));
    window->document().recovery().waitForWrites();
    // File times may lag the clock by a tick: 20 ms of slack.
    const auto written = fs::last_write_time(recoveryFolder() / ownName());
    // With kDelay 1000 the file must be at least 980 ms younger than the second edit. A countdown
    // started only by the first edit would have written it about 700 ms after the second.
    EXPECT_GE(written, secondEdit + std::chrono::milliseconds(kDelay - 20))
        << "written "
        << std::chrono::duration_cast<std::chrono::milliseconds>(written - secondEdit).count()
        << " ms after the last edit";
}

TEST_F(RecoveryTest, RestoreDiscardAndLaterAtStartAndADamagedSnapshotDeletedOrKept) {
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    ASSERT_NO_FATAL_FAILURE(paintCorner());
    window->document().setMapModified(false);
    ASSERT_NO_FATAL_FAILURE(newMap("4", "4"));

    // A painted 10 x 10 map, as the editor would have kept it, started from
    // temf/town.temf and tesf/town.txt as they are on disk.
    const RecoveryBase mapBase = writeMap("town.temf", 4, 4, "teif\\tiles\\0_1.bmp");
    writeText(start.file("tesf/town.txt"), "# on disk\r\n");
    const RecoveryBase scriptBase =
        recoveryBaseOf(start.root(), "tesf\\town.txt", bytesOf("# on disk\r\n"));
    // editedMap, the editor's own map, serves as scratch for building the snapshot. It is reset to
    // 4 x 4 afterwards, so a restore shows as width 10.
    editedMap.create(10, 10);
    ASSERT_TRUE(
        editedMap.selectBrushImage(start.root(), "teif\\tiles\\1_0.bmp", 0, kMapEditorLoading));
    editedMap.paintTile(9, 9);
    RecoverySnapshot snapshot = changedMap("town.temf", editedMap, mapBase);
    // b and c are copied from the map-only snapshot before the script fields are added. Only d
    // carries the script and both bases.
    plant(deadSnapshotName('b'), snapshot); // later
    plant(deadSnapshotName('c'), snapshot); // thrown
    // Seven bytes that decodeSnapshot cannot accept.
    const std::vector<std::uint8_t> damaged = {'T', 'O', 'L', 'M', 1, 2, 3};
    writeBytes((recoveryFolder() / deadSnapshotName('a')).string(), damaged);
    snapshot.scriptName = "town.tesf";
    snapshot.scriptText = "# restored\r\n";
    snapshot.scriptModified = true;
    snapshot.bases = {mapBase, scriptBase};
    plant(deadSnapshotName('d'), snapshot);
    editedMap.create(4, 4);

    QString question;
    QString damagedText;
    {
        // In name order: a (damaged: kept), b (later), c (discarded), d (restored).
        ModalAnswers answers({pressNamed("Keep", &damagedText), pressNamed("Later"),
                              pressNamed("Discard"), pressNamed("Restore", &question)});
        // Returns true because d was restored.
        EXPECT_TRUE(window->offerRecovery());
        EXPECT_EQ(answers.seen(), 4);
    }
    // The question names the damaged file by its path under recovery/.
    EXPECT_TRUE(damagedText.contains("recovery/" + QString::fromStdString(deadSnapshotName('a'))))
        << damagedText.toStdString();
    EXPECT_NE(
        start.log().find("Could not read the recovery snapshot recovery/" + deadSnapshotName('a')),
        std::string::npos);
    // Keep leaves the damaged file byte for byte as it was.
    EXPECT_EQ(readBytes((recoveryFolder() / deadSnapshotName('a')).string()), damaged);
    EXPECT_TRUE(exists(deadSnapshotName('b')));
    EXPECT_FALSE(exists(deadSnapshotName('c')));
    // After restoring, d's file is gone and its work lives in this editor's own snapshot.
    EXPECT_FALSE(exists(deadSnapshotName('d'))) << "taken over by this editor";
    EXPECT_TRUE(ownSnapshot());
    EXPECT_TRUE(question.contains("town.temf")) << question.toStdString();
    // Both bases still match disk, so no changed-on-disk warning is given.
    EXPECT_FALSE(question.contains("changed on disk")) << question.toStdString();

    ASSERT_EQ(editedMap.width, 10u);
    EXPECT_STREQ(editedMap.cell(0, 9, 9)->name, "teif\\tiles\\1_0.bmp");
    EXPECT_STREQ(editedMap.fileName, "town.temf");
    EXPECT_TRUE(window->document().mapModified());
    EXPECT_EQ(window->windowTitle(), "Tolm Editor 2.1 -- town.temf *");
    EXPECT_STREQ(script.name, "town.tesf");
    EXPECT_EQ(window->scriptEditor()->editorText(), "# restored\r\n");
    EXPECT_TRUE(window->scriptEditor()->modified());

    // Saving the restored map and its script leaves nothing to recover.
    window->command(kSave);
    window->command(kSaveAndCompileScript);
    window->document().recovery().waitForWrites();
    EXPECT_FALSE(window->document().mapModified());
    // With the map and script both saved, nothing is modified and the own snapshot is removed.
    EXPECT_FALSE(ownSnapshot());
    TileMap saved;
    ASSERT_TRUE(saved.load(start.root(), "town.temf", kMapEditorLoading));
    EXPECT_STREQ(saved.cell(0, 9, 9)->name, "teif\\tiles\\1_0.bmp");
    EXPECT_TRUE(exists(deadSnapshotName('b'))) << "left for later";

    // The kept damaged snapshot is not asked about again while it is as it
    // was; changed, it is, and Delete removes it.
    {
        // Only b is asked about. The kept file a is skipped while its bytes are unchanged.
        ModalAnswers none({pressNamed("Later")});
        window->offerRecovery();
        EXPECT_EQ(none.seen(), 1) << "only the one left for later";
    }
    std::vector<std::uint8_t> changed = damaged;
    // One byte added makes a different from what was kept, so it is asked about again. Delete then
    // removes it with no .kept file left beside it.
    changed.push_back(9);
    writeBytes((recoveryFolder() / deadSnapshotName('a')).string(), changed);
    {
        ModalAnswers again({pressNamed("Delete"), pressNamed("Later")});
        window->offerRecovery();
        EXPECT_EQ(again.seen(), 2);
    }
    EXPECT_FALSE(exists(deadSnapshotName('a')));
    EXPECT_FALSE(exists(deadSnapshotName('a') + ".kept"));
}

TEST_F(RecoveryTest, ALiveEditorsSnapshotIsNeitherOfferedNorRemoved) {
    // Another editor, running (this process, another instance), with work of its own.
    RecoveryStore other(start.root(), kMapEditorProgram, maxSnapshotBytes());
    // Announcing the map it has open is what the warning below reports.
    ASSERT_TRUE(other.announce("temf\\shared.temf"));
    RecoverySnapshot snapshot = sample();
    snapshot.mapName.clear();
    ASSERT_TRUE(other.write(encodeSnapshot(snapshot)));
    const fs::path theirs = recoveryFolder() / other.snapshotFileName();
    const std::vector<std::uint8_t> before = readBytes(theirs.string());

    {
        // No answers are given: any modal counts as unexpected. offerRecovery returns false since
        // nothing was restored.
        ModalAnswers none({});
        EXPECT_FALSE(window->offerRecovery());
        EXPECT_EQ(none.unexpected(), 0) << "a live editor's snapshot was offered";
    }

    // This editor's work, saved, and a quit: the other's snapshot stays.
    ASSERT_NO_FATAL_FAILURE(newMap("4", "4"));
    window->document().recovery().setDelay(10);
    // The map becomes modified and then unmodified again. Own snapshot appears, then goes, and the
    // other store's file is untouched throughout.
    window->document().setMapModified(true);
    ASSERT_TRUE(waitFor([&] { return ownSnapshot(); }, "this editor's snapshot"));
    EXPECT_NE(ownName(), other.snapshotFileName());
    window->document().setMapModified(false);
    window->document().recovery().waitForWrites();
    EXPECT_FALSE(ownSnapshot());
    EXPECT_EQ(readBytes(theirs.string()), before);

    // Opening the map the other editor has open: a warning naming it.
    writeMap("shared.temf", 4, 4, "teif\\tiles\\0_0.bmp");
    QString warning;
    {
        // The other store lives in this process, so the warning must name this process's pid.
        ModalAnswers answers({pressButton(QMessageBox::Ok, &warning)});
        window->openMap("shared.temf");
        EXPECT_EQ(answers.seen(), 1);
    }
    EXPECT_TRUE(warning.contains("shared.temf")) << warning.toStdString();
    EXPECT_TRUE(warning.contains(QString::number(::getpid()))) << warning.toStdString();
    EXPECT_EQ(readBytes(theirs.string()), before);
}

TEST_F(RecoveryTest, DiscardThenCancelKeepsTheSnapshotAndWritesItAtOnce) {
    ASSERT_NO_FATAL_FAILURE(newMap("10", "10"));
    window->document().recovery().setDelay(10);
    ASSERT_NO_FATAL_FAILURE(paintCorner());
    // The text uses LF, and the snapshot stores it with CRLF, as checked below.
    window->scriptEditor()->edit()->setPlainText("# typed\n");
    window->scriptEditor()->setModified(true);
    ASSERT_TRUE(waitFor([&] { return ownSnapshot(); }, "the snapshot"));
    window->document().recovery().waitForWrites();

    // Ctrl+L: Discard for the map, Cancel for the script. Both changes stay,
    // and so does their snapshot.
    {
        // Ctrl+L asks about the map first and then the script. Cancel at the second question
        // leaves both changes in place.
        ModalAnswers answers({pressButton(QMessageBox::Discard), pressButton(QMessageBox::Cancel)});
        key(Qt::Key_L, Qt::ControlModifier);
        ASSERT_EQ(answers.seen(), 2);
    }
    window->document().recovery().waitForWrites();
    EXPECT_TRUE(window->document().mapModified());
    ASSERT_TRUE(ownSnapshot()) << "removed although the changes are still there";
    EXPECT_EQ(readOwn().scriptText, "# typed\r\n");

    // A change not yet in the snapshot (the delay far off), then Quit:
    // Discard, Cancel. The snapshot is written at once with it.
    window->document().recovery().setDelay(600000);
    clickMap(100, 5);
    {
        ModalAnswers answers({pressButton(QMessageBox::Discard), pressButton(QMessageBox::Cancel)});
        window->command(kQuit);
        ASSERT_EQ(answers.seen(), 2);
    }
    window->document().recovery().waitForWrites();
    MapFileDescription map;
    ASSERT_TRUE(parseMapFile(readOwn().mapFile, map));
    ASSERT_EQ(map.records.size(), 1u);
    // Two cells: the corner from paintCorner plus this click. The write happened on cancel, not on
    // the timer.
    EXPECT_EQ(map.records[0].cellsPresent, 2u) << "the last stroke is not in the snapshot";

    // The same for a file dialog cancelled after Discard (New's dialog).
    clickMap(200, 5);
    {
        // Discard for the map, Discard for the script, then New's own file dialog cancelled.
        ModalAnswers answers(
            {pressButton(QMessageBox::Discard), pressButton(QMessageBox::Discard), cancelDialog()});
        key(Qt::Key_N, Qt::ControlModifier);
        ASSERT_EQ(answers.seen(), 3);
    }
    window->document().recovery().waitForWrites();
    ASSERT_TRUE(parseMapFile(readOwn().mapFile, map));
    // Three cells: the corner and the two clicks since.
    EXPECT_EQ(map.records[0].cellsPresent, 3u);
}

TEST_F(RecoveryTest, RestoreNeverOverwritesANewerOrAnotherMap) {
    struct Case {
        const char* name;
        std::function<void()> onDisk; // what becomes of temf/town.temf after the edits began
    };
    const Case cases[] = {
        {"saved again since", [&] { writeMap("town.temf", 4, 4, "teif\\tiles\\1_0.bmp"); }},
        {"another map of the name", [&] { writeMap("town.temf", 7, 3, "teif\\tiles\\0_1.bmp"); }},
        {"gone", [&] { fs::remove(start.path() / "temf" / "town.temf"); }},
    };
    // A fresh tag per case gives each planted snapshot a new name. The previous case's snapshot
    // was taken over by its restore.
    char tag = 'a';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case records a base, plants edits made from it, then changes temf/town.temf:
        // another image at the same size, another size, or removed.
        const RecoveryBase base = writeMap("town.temf", 4, 4, "teif\\tiles\\0_0.bmp");
        TileMap edited;
        edited.create(5, 5);
        plant(deadSnapshotName(tag++), changedMap("town.temf", edited, base));
        c.onDisk();
        // The disk state after the change, to check below that cancelling Save writes nothing.
        const bool present = fs::exists(start.path() / "temf" / "town.temf");
        const std::vector<std::uint8_t> onDisk =
            present ? readBytes(start.file("temf/town.temf")) : std::vector<std::uint8_t>();

        QString question;
        {
            ModalAnswers answers({pressNamed("Restore", &question)});
            ASSERT_TRUE(window->offerRecovery());
        }
        EXPECT_TRUE(question.contains("The map was changed on disk after these edits"))
            << question.toStdString();
        EXPECT_EQ(editedMap.width, 5u);
        // Restored untitled, so Ctrl+S asks for a name instead of writing over the changed file.
        EXPECT_STREQ(editedMap.fileName, "") << "restored under the name of a file it is not";
        EXPECT_EQ(window->windowTitle(), "Tolm  Editor 2.1 *");
        // Ctrl+S asks for a name; cancelled, nothing is written.
        {
            ModalAnswers answers({cancelDialog()});
            key(Qt::Key_S, Qt::ControlModifier);
            EXPECT_EQ(answers.seen(), 1);
        }
        EXPECT_EQ(fs::exists(start.path() / "temf" / "town.temf"), present);
        if (present) {
            EXPECT_EQ(readBytes(start.file("temf/town.temf")), onDisk);
        }
        // Clearing both flags and waiting for writes removes own snapshot, so the next case starts
        // with no unsaved work.
        window->document().setMapModified(false);
        window->scriptEditor()->setModified(false);
        window->document().recovery().waitForWrites();
    }
}

TEST_F(RecoveryTest, ALinkPlantedInRecoveryIsNotFollowed) {
    writeMap("other.temf", 4, 4, "teif\\tiles\\0_0.bmp");
    const std::vector<std::uint8_t> other = readBytes(start.file("temf/other.temf"));
    ASSERT_NO_FATAL_FAILURE(newMap("4", "4"));
    window->document().recovery().setDelay(10);
    // The snapshot's own name, a link into the map folder while the editor runs.
    fs::create_directories(recoveryFolder());
    // A symlink in the snapshot's own place points at an existing map.
    fs::create_symlink("../temf/other.temf", recoveryFolder() / ownName());
    window->document().setMapModified(true);
    // symlink_status does not follow links, so this waits until the link itself is replaced by a
    // regular file.
    ASSERT_TRUE(waitFor(
        [&] { return fs::is_regular_file(fs::symlink_status(recoveryFolder() / ownName())); },
        "the snapshot in place of the link"));
    window->document().recovery().waitForWrites();
    EXPECT_EQ(readBytes(start.file("temf/other.temf")), other) << "written through the link";
    RecoverySnapshot snapshot = readOwn();
    // The replacing file holds the current map's bytes.
    EXPECT_EQ(snapshot.mapFile, editedMap.fileBytes());

    // recovery/ itself a link to temf/: nothing written there, and the
    // person is told.
    window->document().setMapModified(false);
    window->document().recovery().waitForWrites();
    fs::remove_all(recoveryFolder());
    // The whole recovery/ directory is now a link to temf/.
    fs::create_directory_symlink("temf", recoveryFolder());
    window->document().setMapModified(true);
    ASSERT_TRUE(waitFor([&] { return !window->recoveryNotice().isEmpty(); }, "the notice"));
    EXPECT_TRUE(window->recoveryNotice().contains("symbolic link"))
        << window->recoveryNotice().toStdString();
    // temf/ still holds only other.temf, so nothing was written through the linked folder.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(start.path() / "temf"), fs::directory_iterator()), 1);
}

TEST_F(RecoveryTest, AnUnwritableRecoveryFolderIsShownOncePerCauseUntilWritingWorks) {
    ASSERT_NO_FATAL_FAILURE(newMap("4", "4"));
    window->document().recovery().setDelay(10);
    window->document().recovery().waitForWrites();
    // recovery/ cannot hold files: a file is in its place.
    ASSERT_FALSE(fs::exists(start.path() / "recovery"));
    // A plain file named recovery stands where the folder would go.
    writeText(start.file("recovery"), "not a folder");
    // No notice appears until a write is attempted.
    EXPECT_TRUE(window->recoveryNotice().isEmpty());
    window->document().setMapModified(true);
    ASSERT_TRUE(waitFor([&] { return !window->recoveryNotice().isEmpty(); }, "the notice"));
    const QString first = window->recoveryNotice();
    EXPECT_TRUE(first.contains("Unsaved work is not protected")) << first.toStdString();
    EXPECT_TRUE(first.contains("recovery is not a folder")) << first.toStdString();
    EXPECT_TRUE(window->statusBar()->isVisible());
    // Written again and again with the same cause: shown and logged once.
    for (int i = 0; i < 3; ++i)
        window->document().recovery().writeNow();
    window->document().recovery().waitForWrites();
    QApplication::processEvents();
    const std::string log = start.log();
    const std::string line = "Could not write the recovery snapshot";
    // find and rfind agree only when the line occurs at most once.
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;

    // Another cause: another notice. Then a folder that works: gone.
    fs::remove(start.path() / "recovery");
    fs::create_directory_symlink("temf", start.path() / "recovery");
    window->document().setMapModified(true);
    ASSERT_TRUE(waitFor([&] { return window->recoveryNotice() != first; }, "the second cause"));
    EXPECT_TRUE(window->recoveryNotice().contains("symbolic link"));
    // With the link removed, the next write succeeds. The notice is cleared and the snapshot
    // exists.
    fs::remove(start.path() / "recovery");
    window->document().setMapModified(true);
    ASSERT_TRUE(waitFor([&] { return window->recoveryNotice().isEmpty(); }, "the notice to go"));
    EXPECT_TRUE(ownSnapshot());
    // The bar stays for the tool's line; the notice goes.
    EXPECT_FALSE(window->findChild<QLabel*>("recoveryNotice")->isVisible());
}

TEST_F(RecoveryTest, AScriptCharacterTheFormatCannotHoldIsRefusedNotReplaced) {
    fs::create_directories(start.path() / "tesf");
    window->document().recovery().setDelay(10);
    window->command(kScriptEditor);
    QPlainTextEdit* edit = window->scriptEditor()->edit();
    edit->setPlainText("begin\n");
    edit->moveCursor(QTextCursor::End);
    // Typed one key at a time (QTest's own typing knows only ASCII keys).
    for (const QChar c : QString::fromUtf8("price 5\xe2\x82\xac caf\xc3\xa9")) {
        // Each key event carries only its text, with Qt::Key_unknown, so characters outside ASCII
        // reach the editor.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
    std::strcpy(script.name, "shop.tesf");

    QString refusal;
    {
        ModalAnswers answers({pressButton(QMessageBox::Ok, &refusal)});
        // Saving is refused with one message box, which Ok closes.
        window->command(kSaveAndCompileScript);
        EXPECT_EQ(answers.seen(), 1);
    }
    EXPECT_TRUE(refusal.contains("line 2")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QString::fromUtf8("\xe2\x82\xac"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("U+20AC")) << refusal.toStdString();
    // Neither a .txt nor a .tesf file is written, and the script stays modified.
    EXPECT_FALSE(fs::exists(start.path() / "tesf" / "shop.txt"));
    EXPECT_FALSE(fs::exists(start.path() / "tesf" / "shop.tesf"));
    EXPECT_TRUE(window->scriptEditor()->modified());

    // The snapshot keeps the text as typed, and a restore brings it back.
    ASSERT_TRUE(waitFor([&] { return ownSnapshot(); }, "the snapshot"));
    window->document().recovery().waitForWrites();
    // The snapshot holds the text as typed: UTF-8 with CRLF line ends.
    EXPECT_EQ(readOwn().scriptText, "begin\r\nprice 5\xe2\x82\xac caf\xc3\xa9");
    const std::vector<std::uint8_t> bytes = readBytes((recoveryFolder() / ownName()).string());
    // The editor is overwritten with other text, then refilled from the decoded snapshot bytes. It
    // shows LF line ends again.
    window->scriptEditor()->setTextFromUtf8("other");
    RecoverySnapshot snapshot;
    ASSERT_TRUE(decodeSnapshot(bytes, snapshot));
    window->scriptEditor()->setTextFromUtf8(snapshot.scriptText);
    EXPECT_EQ(edit->toPlainText(), QString::fromUtf8("begin\nprice 5\xe2\x82\xac caf\xc3\xa9"));

    // Latin-1 alone is saved byte for byte.
    edit->setPlainText(QString::fromUtf8("price 5 caf\xc3\xa9"));
    window->command(kSaveAndCompileScript);
    EXPECT_EQ(
        readBytes(start.file("tesf/shop.txt")),
        (std::vector<std::uint8_t>{'p', 'r', 'i', 'c', 'e', ' ', '5', ' ', 'c', 'a', 'f', 0xe9}));
}
