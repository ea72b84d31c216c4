// File, Recent Maps; the folders the file dialogs start in; maps dropped on
// the window; the palette and the script editor docked.

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QDockWidget>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSettings>
#include <QUndoStack>
#include <QUrl>

#include <filesystem>

#include "editor_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace map_editor_ids;

// Fixture on top of EditorTest. Its helpers write maps into the start folder's temf, read the
// Recent Maps items, open the palette on its tiles folder, paint one cell, and hand a file drop to
// the window.
class WorkspaceTest : public EditorTest {
protected:
    // temf/<name> for each name: the same small map.
    void writeMaps(std::initializer_list<const char*> names) {
        // Each name becomes a byte copy of one 4 by 3 map saved as temf/first.temf.
        // overwrite_existing lets a test call this again with a name it already wrote.
        ASSERT_NO_FATAL_FAILURE(newMap("4", "3"));
        ASSERT_TRUE(window->document().saveMapAs("first.temf").map.ok);
        for (const char* name : names)
            fs::copy_file(start.file("temf/first.temf"), start.file(std::string("temf/") + name),
                          fs::copy_options::overwrite_existing);
    }
    // Full path in the start folder, in the form that recentMaps() is compared against.
    std::string mapPath(const std::string& name) { return start.file("temf/" + name); }
    QString itemText(int id) {
        QAction* item = window->menu().action(id);
        // An absent or hidden item reads as empty, so a slot past the end of the list can be
        // checked with isEmpty().
        return item != nullptr && item->isVisible() ? item->text() : QString();
    }
    void showRecentMenu() {
        QMenu* recent = window->menu().popup("Recent &Maps");
        ASSERT_NE(recent, nullptr);
        // Only the signal is emitted, so the menu's pre-show work runs (the missing-file check
        // below) without a popup taking the event loop.
        emit recent->aboutToShow();
    }
    // Shows the palette, wherever it is, with the folder "tiles".
    void openTiles() {
        // kPalette toggles the palette. It is sent only when unchecked, since sending it while
        // shown would hide it.
        if (!window->menu().isChecked(kPalette))
            window->command(kPalette);
        PaletteDialog* palette = window->paletteDialog();
        auto* list = palette->controls().itemAs<QListWidget>(kFolderList);
        ASSERT_NE(list, nullptr);
        // Exactly one "tiles" entry must exist. Selecting it is what loads paletteMap, and pick()
        // needs the palette view exposed on screen.
        const auto found = list->findItems("tiles", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        list->setCurrentItem(found[0]);
        ASSERT_TRUE(paletteMap.loaded);
        ASSERT_TRUE(waitFor([&] { return isExposed(palette->view()->window()); },
                            "the palette view to be exposed"));
    }
    // Paints the top-left cell red (the palette open).
    void paintOne() {
        ASSERT_NO_FATAL_FAILURE(openTiles());
        // Picks palette cell (0, 0), then clicks map pixel (16, 16), which lies inside the
        // top-left cell.
        pick(0, 0);
        clickMap(16, 16);
        ASSERT_TRUE(window->document().mapModified());
    }
    void drop(const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // The drop is made at window point (100, 100) with a copy action, carrying only the file's
        // URL.
        QDropEvent event(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Straight to the window: without a drag under way the application
        // hands a drop to nobody.
        static_cast<QObject*>(window)->event(&event);
    }
};

// The paths are opened m1 to m9, then m3 again: ten opens of nine names. With eight slots, m3
// moves to the front instead of appearing twice, then m9 down to m4 follow, then m2, and m1 falls
// off.
TEST_F(WorkspaceTest, RecentMapsKeepTheLastEightNewestFirstMarkMissingOnesAndOpenThem) {
    ASSERT_NO_FATAL_FAILURE(
        writeMaps({"m1.temf", "m2.temf", "m3.temf", "m4.temf", "m5.temf", "m6.temf", "m7.temf",
                   "m8.temf", "m9.temf"}));
    for (int i = 1; i <= 9; ++i)
        window->openMap(("m" + std::to_string(i) + ".temf").c_str());
    window->openMap("m3.temf"); // again: to the front, once
    std::vector<std::string> expected{mapPath("m3.temf")};
    for (int i = 9; i >= 2; --i)
        if (i != 3)
            expected.push_back(mapPath("m" + std::to_string(i) + ".temf"));
    ASSERT_EQ(window->recentMaps(), expected); // m1, the oldest, dropped
    // Items read "&N" plus the path from the root. kRecentMap + i is entry i + 1, so + 7 is the
    // eighth and last.
    EXPECT_EQ(itemText(kRecentMap), "&1 temf/m3.temf");
    EXPECT_EQ(itemText(kRecentMap + 7), "&8 temf/m2.temf");

    // Kept between runs.
    window->setSettingsFile(QString::fromStdString(start.file("editor_settings.ini")));
    EXPECT_EQ(window->recentMaps(), expected);

    // One gone: marked when the menu opens, taken off on request.
    fs::remove(mapPath("m8.temf"));
    ASSERT_NO_FATAL_FAILURE(showRecentMenu());
    EXPECT_EQ(itemText(kRecentMap + 2), "&3 temf/m8.temf (missing)");
    EXPECT_EQ(itemText(kRecentMap + 1), "&2 temf/m9.temf");
    EXPECT_TRUE(window->menu().action(kRemoveMissingMaps)->isEnabled());
    {
        // Choosing a missing entry brings up one box, answered Ok, and the open document stays as
        // it was.
        ModalAnswers answers({pressButton(QMessageBox::Ok)}); // "not there any more"
        window->command(kRecentMap + 2);
        EXPECT_EQ(answers.seen(), 1);
    }
    EXPECT_EQ(window->document().fileName(), "m3.temf"); // the map stays
    // Only m8 is missing, so 8 entries become 7. m7 moves up into the third slot, the eighth slot
    // goes empty, and the command disables itself because nothing is missing now.
    window->command(kRemoveMissingMaps);
    EXPECT_EQ(window->recentMaps().size(), 7u);
    EXPECT_EQ(itemText(kRecentMap + 2), "&3 temf/m7.temf");
    EXPECT_TRUE(itemText(kRecentMap + 7).isEmpty());
    EXPECT_FALSE(window->menu().action(kRemoveMissingMaps)->isEnabled());

    // An entry opens its map, after the question about unsaved changes.
    ASSERT_NO_FATAL_FAILURE(paintOne());
    {
        // Cancel keeps m3 open and still modified. Discard below opens entry 2, m9, which then
        // moves to the front.
        ModalAnswers answers({pressButton(QMessageBox::Cancel)});
        window->command(kRecentMap + 1);
        EXPECT_EQ(answers.seen(), 1);
    }
    EXPECT_EQ(window->document().fileName(), "m3.temf");
    EXPECT_TRUE(window->document().mapModified());
    {
        ModalAnswers answers({pressButton(QMessageBox::Discard)});
        window->command(kRecentMap + 1);
        EXPECT_EQ(answers.seen(), 1);
    }
    EXPECT_EQ(window->document().fileName(), "m9.temf");
    EXPECT_EQ(window->recentMaps().front(), mapPath("m9.temf"));
}

TEST_F(WorkspaceTest, MapAndScriptDialogsStartInTheirFoldersAndThenInTheLastUsed) {
    fs::create_directories(start.path() / "elsewhere");
    // Builds a modal answer that checks which folder the file dialog starts in, then passes the
    // dialog on to the given answer.
    const auto expectFolder = [](const std::string& folder, ModalAnswers::Answer then) {
        return [folder, then](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            // The check compares absolute path strings, so start.file() must give the dialog's
            // absolutePath() form.
            EXPECT_EQ(dialog->directory().absolutePath().toStdString(), folder);
            then(modal);
        };
    };
    {
        // On a first run, maps start in temf and scripts in tesf.
        ModalAnswers answers({expectFolder(start.file("temf"), cancelDialog()),
                              expectFolder(start.file("tesf"), cancelDialog())});
        window->command(kLoad);
        window->command(kLoadScript);
        EXPECT_EQ(answers.seen(), 2);
    }
    // A map chosen in another folder (read from temf, as always): maps start
    // there from now on, in this run and the next; scripts stay in tesf.
    ASSERT_NO_FATAL_FAILURE(writeMaps({"there.temf"}));
    {
        // The first answer types a full path in "elsewhere". The second answer, Yes, takes the
        // follow-up question box.
        ModalAnswers answers(
            {typeFileName(QString::fromStdString(start.file("elsewhere/there.temf"))),
             pressButton(QMessageBox::Yes) /* the file does not exist there: create it? */});
        window->command(kLoad);
    }
    EXPECT_EQ(window->document().fileName(), "there.temf");
    {
        ModalAnswers answers({expectFolder(start.file("elsewhere"), cancelDialog()),
                              expectFolder(start.file("tesf"), cancelDialog())});
        // After the load in "elsewhere", Save As starts there, while Save Script As keeps to tesf.
        window->command(kSaveAs);
        window->command(kSaveScriptAs);
        EXPECT_EQ(answers.seen(), 2);
    }
    // Rereading the settings file stands in for the next run, and Load still starts in
    // "elsewhere".
    window->setSettingsFile(QString::fromStdString(start.file("editor_settings.ini")));
    {
        ModalAnswers answers({expectFolder(start.file("elsewhere"), cancelDialog())});
        window->command(kLoad);
        EXPECT_EQ(answers.seen(), 1);
    }
}

TEST_F(WorkspaceTest, ADroppedMapOpensAfterTheQuestionAboutUnsavedChanges) {
    ASSERT_NO_FATAL_FAILURE(writeMaps({"dropped.temf"}));
    window->openMap("first.temf");
    ASSERT_NO_FATAL_FAILURE(paintOne());
    {
        ModalAnswers answers({pressButton(QMessageBox::Cancel)});
        // The question is awaited and not just checked, because it comes up after drop() has
        // returned.
        drop(QString::fromStdString(mapPath("dropped.temf")));
        ASSERT_TRUE(waitFor([&] { return answers.seen() == 1; }, "the question"));
    }
    // Cancel leaves first.temf open.
    EXPECT_EQ(window->document().fileName(), "first.temf");
    {
        ModalAnswers answers({pressButton(QMessageBox::Discard)});
        drop(QString::fromStdString(mapPath("dropped.temf")));
        // With Discard, the dropped map opens unmodified and goes to the front of Recent Maps.
        ASSERT_TRUE(waitFor([&] { return window->document().fileName() == "dropped.temf"; },
                            "the dropped map to be opened"));
    }
    EXPECT_FALSE(window->document().mapModified());
    EXPECT_EQ(window->recentMaps().front(), mapPath("dropped.temf"));
    // A map outside the root's temf folder is refused with a box.
    fs::copy_file(mapPath("dropped.temf"), start.file("outside.temf"));
    {
        QString text;
        ModalAnswers answers({pressButton(QMessageBox::Ok, &text)});
        drop(QString::fromStdString(start.file("outside.temf")));
        ASSERT_TRUE(waitFor([&] { return answers.seen() == 1; }, "the refusal"));
        // The refusal text is captured so that it can be checked for naming the temf folder.
        EXPECT_TRUE(text.contains("temf folder")) << text.toStdString();
    }
    EXPECT_EQ(window->document().fileName(), "dropped.temf");
}

TEST_F(WorkspaceTest, DockedWindowsNeverCoverTheMapAndGoBackWhereTheyWere) {
    // Docking starts off, so the palette and the script editor come up as separate windows first.
    EXPECT_FALSE(window->docked()); // off at first
    EXPECT_FALSE(window->menu().isChecked(kDockedWindows));
    window->command(kPalette);
    window->command(kScriptEditor);
    PaletteDialog* palette = window->paletteDialog();
    ScriptEditorDialog* editor = window->scriptEditor();
    ASSERT_TRUE(waitFor([&] { return isExposed(palette) && isExposed(editor); },
                        "the tool windows to be shown"));
    // The positions are set and awaited, then the sizes recorded, so that undocking can be checked
    // to restore all four.
    palette->move(40, 30);
    editor->move(200, 150);
    ASSERT_TRUE(waitFor([&] { return palette->pos() == QPoint(40, 30) && editor->pos() == QPoint(200, 150); },
                        "the tool windows moved"));
    const QSize paletteSize = palette->size();
    const QSize editorSize = editor->size();

    // Docking makes each tool the widget of its dock, so it stops being a window.
    window->command(kDockedWindows);
    ASSERT_TRUE(window->docked());
    EXPECT_TRUE(window->menu().isChecked(kDockedWindows));
    EXPECT_EQ(window->paletteDock()->widget(), palette);
    EXPECT_EQ(window->scriptEditorDock()->widget(), editor);
    EXPECT_FALSE(palette->isWindow());
    ASSERT_TRUE(waitFor(
        [&] { return window->paletteDock()->isVisible() && window->scriptEditorDock()->isVisible(); },
        "the docks to be shown"));
    // processEvents lets the dock layout settle before the geometry is compared.
    QApplication::processEvents();
    // The map view's container rectangle is taken in window coordinates, the same frame as the
    // docks' geometry(), so intersects() compares like with like.
    const QRect map(window->mapView()->container()->mapTo(window, QPoint(0, 0)),
                    window->mapView()->container()->size());
    EXPECT_FALSE(map.intersects(window->paletteDock()->geometry()));
    EXPECT_FALSE(map.intersects(window->scriptEditorDock()->geometry()));
    EXPECT_EQ(palette->size(), paletteSize);
    // F1 hides and shows the palette's dock.
    window->command(kPalette);
    EXPECT_FALSE(window->paletteDock()->isVisible());
    window->command(kPalette);
    EXPECT_TRUE(window->paletteDock()->isVisible());
    // Remembered.
    EXPECT_TRUE(QSettings(QString::fromStdString(start.file("editor_settings.ini")),
                          QSettings::IniFormat)
                    .value("view/docked")
                    .toBool());

    // Undocking brings both tools back as windows at their recorded positions and sizes. The
    // palette's dock itself stays hidden.
    window->command(kDockedWindows);
    EXPECT_FALSE(window->docked());
    EXPECT_TRUE(palette->isWindow());
    EXPECT_TRUE(editor->isWindow());
    ASSERT_TRUE(waitFor([&] { return isExposed(palette) && isExposed(editor); },
                        "the tool windows to be shown again"));
    EXPECT_EQ(palette->pos(), QPoint(40, 30));
    EXPECT_EQ(editor->pos(), QPoint(200, 150));
    EXPECT_EQ(palette->size(), paletteSize);
    EXPECT_EQ(editor->size(), editorSize);
    EXPECT_FALSE(window->paletteDock()->isVisible());
    // The palette still works: a pick paints.
    ASSERT_NO_FATAL_FAILURE(newMap("4", "3"));
    ASSERT_NO_FATAL_FAILURE(openTiles());
    // pick(1, 0) paints the cell with the tile named from column 1, row 0: teif\tiles\1_0.bmp.
    pick(1, 0);
    clickMap(16, 16);
    EXPECT_STREQ(editedMap.cell(0, 0, 0)->name, "teif\\tiles\\1_0.bmp");
}

TEST_F(WorkspaceTest, DockedOnAtStartAndTheScriptTextKeepsItsOwnKeys) {
    // view/docked is written before the window reads the settings, so the window starts docked.
    QSettings(QString::fromStdString(start.file("editor_settings.ini")), QSettings::IniFormat)
        .setValue("view/docked", true);
    window->setSettingsFile(QString::fromStdString(start.file("editor_settings.ini")));
    ASSERT_TRUE(window->docked());
    EXPECT_TRUE(window->menu().isChecked(kDockedWindows));
    ASSERT_NO_FATAL_FAILURE(newMap("4", "3"));
    ASSERT_NO_FATAL_FAILURE(openTiles());
    pick(0, 0);
    clickMap(16, 16);
    // The undo index after one paint, for proving below that text keys leave the map's undo stack
    // alone.
    const int steps = window->document().undoStack()->index();
    window->command(kScriptEditor);
    QPlainTextEdit* text = window->scriptEditor()->edit();
    ASSERT_TRUE(waitFor([&] { return text->isVisible(); }, "the script editor's dock"));
    text->setPlainText("first line");
    // Activating the window comes first, because keyboard focus only reaches widgets of the active
    // window.
    QApplication::setActiveWindow(window);
    text->setFocus();
    ASSERT_TRUE(waitFor([&] { return text->hasFocus(); }, "the text to have the focus"));
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "first line");
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    // Ctrl+A and Ctrl+C copy "first line". Ctrl+End and then Ctrl+V append it, giving "first
    // linefirst line".
    QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text->toPlainText(), "first linefirst line");
    QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier); // the text's undo, not the map's
    EXPECT_EQ(text->toPlainText(), "first line");
    EXPECT_EQ(window->document().undoStack()->index(), steps);
    // Escape in the docked editor leaves it where it is.
    QTest::keyClick(window->scriptEditor(), Qt::Key_Escape);
    EXPECT_TRUE(window->scriptEditor()->isVisible());
}

TEST_F(WorkspaceTest, TheDocksSidesAreKeptWhenTheProgramEndsDocked) {
    QSettings(QString::fromStdString(start.file("editor_settings.ini")), QSettings::IniFormat)
        .setValue("view/docked", true);
    window->setSettingsFile(QString::fromStdString(start.file("editor_settings.ini")));
    ASSERT_TRUE(window->docked());
    // The palette dock is moved to the left before closing, so the state saved on close records
    // that side.
    window->addDockWidget(Qt::LeftDockWidgetArea, window->paletteDock());
    window->close();
    const QByteArray kept =
        QSettings(QString::fromStdString(start.file("editor_settings.ini")), QSettings::IniFormat)
            .value("view/dockState")
            .toByteArray();
    // The dock is moved right, then restoreState() with the saved bytes must bring it back to the
    // left.
    window->addDockWidget(Qt::RightDockWidgetArea, window->paletteDock());
    ASSERT_TRUE(window->restoreState(kept));
    EXPECT_EQ(window->dockWidgetArea(window->paletteDock()), Qt::LeftDockWidgetArea);
}

} // namespace
