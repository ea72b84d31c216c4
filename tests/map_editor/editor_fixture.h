#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "map_editor_lib/editor.h"
#include "gl_context.h"
#include "foundation_gui/gl_view_window.h"
#include "map_editor_lib/main_window.h"
#include "map_editor_lib/map_document.h"
#include "map_editor_lib/tool_manager.h"
#include "map_editor_lib/map_view.h"
#include "map_editor_lib/palette_window.h"
#include "resources/map_editor_resources.h"
#include "script/script.h"
#include "map_editor_lib/script_editor.h"
#include "test_support.h"
#include "wait_for.h"
#include "tilemap/map_view_state.h"
#include "tilemap/tile_map.h"

// Answers the modal dialogs that open while it lives, one answer per dialog,
// in order. seen() tells how many were answered.
class ModalAnswers {
public:
    using Answer = std::function<void(QWidget*)>;
    explicit ModalAnswers(std::deque<Answer> answers) : answers_(std::move(answers)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || modal == last_.data())
                return;
            last_ = modal;
            if (answers_.empty()) {
                // One dialog more than the test expected: closed, so the test fails instead of
                // hanging.
                ++unexpected_;
                auto* box = qobject_cast<QMessageBox*>(modal);
                ADD_FAILURE() << "unexpected dialog: " << modal->windowTitle().toStdString() << " "
                              << (box != nullptr ? box->text().toStdString() : std::string());
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
                return;
            }
            ++seen_;
            Answer answer = std::move(answers_.front());
            answers_.pop_front();
            answer(modal);
        });
        timer_.start();
    }
    int seen() const { return seen_; }
    int unexpected() const { return unexpected_; }

private:
    std::deque<Answer> answers_;
    QTimer timer_;
    QPointer<QWidget> last_; // a new dialog may reuse a destroyed one's address
    int seen_ = 0;
    int unexpected_ = 0;
};

inline ModalAnswers::Answer typeFileName(const QString& name) {
    return [name](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(name);
        QMetaObject::invokeMethod(dialog, "accept"); // a slot, protected in C++
    };
}

inline ModalAnswers::Answer cancelDialog() {
    return [](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->reject();
    };
}

inline ModalAnswers::Answer pressButton(QMessageBox::StandardButton button,
                                        QString* text = nullptr) {
    return [button, text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        if (text != nullptr)
            *text = box->text();
        box->button(button)->click();
    };
}

// A start directory with an image folder "tiles" (0_0 red, 1_0 green, 0_1
// blue, all 32 x 32), the demo's tokens.txt and IniScriptText.txt, temf/ and
// tesf/; the editor started in it with the map view at 640 x 480.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGuiApplication();
        namespace fs = std::filesystem;
        fs::create_directories(start.path() / "temf");
        fs::create_directories(start.path() / "tesf");
        writeSolidBitmap(start.file("teif/tiles/0_0.bmp"), 32, 32, {255, 0, 0});
        writeSolidBitmap(start.file("teif/tiles/1_0.bmp"), 32, 32, {0, 255, 0});
        writeSolidBitmap(start.file("teif/tiles/0_1.bmp"), 32, 32, {0, 0, 255});
        fs::copy_file(fs::path(TOLM_DEMO_DIR) / "tokens.txt", start.path() / "tokens.txt");
        fs::copy_file(fs::path(TOLM_DEMO_DIR) / "IniScriptText.txt",
                      start.path() / "IniScriptText.txt");
        window = startEditor(editedMap, paletteMap, script, start.root());
        // The tool windows' places are kept in the start directory, not in
        // the user's settings.
        window->setSettingsFile(QString::fromStdString(start.file("editor_settings.ini")));
        window->mapView()->container()->setFixedSize(640, 480);
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(waitFor([&] { return isExposed(window); }, "the editor window to be exposed"));
        // 640 x 480 logical pixels: more client pixels on a scaled display.
        const double ratio = window->mapView()->window()->devicePixelRatio();
        const auto wide = std::uint32_t(clientExtent(640, ratio));
        const auto high = std::uint32_t(clientExtent(480, ratio));
        ASSERT_TRUE(waitFor(
            [&] {
                return window->mapView()->clientWidth() == wide &&
                       window->mapView()->clientHeight() == high;
            },
            "the map view to be laid out at 640 x 480 logical pixels"));
        // The real pointer over the map view, so that the leave check keeps quiet.
        QCursor::setPos(window->mapView()->window()->mapToGlobal(QPoint(320, 240)));
        view = window->mapView();
    }

    void TearDown() override {
        teardownEditor(window);
        window = nullptr;
    }

    // Ctrl+N with the given sizes typed in the new-map dialog.
    void newMap(const QString& columns, const QString& rows) {
        ModalAnswers answers({[columns, rows](QWidget* modal) {
            auto* dialog = qobject_cast<QDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            const auto edits = dialog->findChildren<QLineEdit*>();
            ASSERT_EQ(edits.size(), 2);
            edits[0]->setText(columns);
            edits[1]->setText(rows);
            dialog->accept();
        }});
        key(Qt::Key_N, Qt::ControlModifier);
        ASSERT_EQ(answers.seen(), 1);
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Without a window manager nobody gives the activation back after a dialog.
        QApplication::setActiveWindow(window);
        QTest::keyClick(window, key, modifiers);
    }

    // Shows the palette (F1) and opens the folder "tiles".
    void openPalette() {
        window->command(map_editor_ids::kPalette);
        PaletteDialog* palette = window->paletteDialog();
        ASSERT_TRUE(waitFor([&] { return isExposed(palette); }, "the palette to be exposed"));
        auto* list = palette->controls().itemAs<QListWidget>(map_editor_ids::kFolderList);
        ASSERT_NE(list, nullptr);
        const auto found = list->findItems("tiles", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        list->setCurrentItem(found[0]);
        ASSERT_TRUE(paletteMap.loaded);
        ASSERT_TRUE(waitFor([&] { return isExposed(palette->view()->window()); },
                            "the palette view to be exposed"));
    }

    // How the map view and the palette view show their maps.
    MapViewState& mapState() { return window->mapView()->viewState(); }
    MapViewState& paletteState() { return window->paletteDialog()->view()->viewState(); }

    // A left click in the palette view on cell (column, row) of the palette grid.
    void pick(int column, int row) {
        GlViewWindow* paletteWindow = window->paletteDialog()->view()->window();
        // Mouse positions are logical pixels.
        const int w = paletteWindow->width();
        const int h = paletteWindow->height();
        // Centre of the cell in world units, back to client pixels.
        const double worldX = column * 32 + 16 - static_cast<std::int32_t>(paletteState().cameraX);
        const double worldY =
            (31 - row) * 32 + 16 - static_cast<std::int32_t>(paletteState().cameraY);
        const QPoint client(static_cast<int>(worldX * w / 384.0),
                            static_cast<int>(h - worldY * h / 320.0));
        QTest::mouseClick(paletteWindow, Qt::LeftButton, Qt::NoModifier, client);
    }

    // A left click on the map view at the centre of a view tile (640 x 480
    // logical pixels, so one pixel is one world unit).
    void clickMap(int x, int y) {
        QTest::mouseClick(view->window(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    }

    std::string paletteLine(int id) const {
        return window->paletteDialog()->controls().itemText(id).toStdString();
    }
    std::string scriptLine(int id) const {
        return window->scriptEditor()->controls().itemText(id).toStdString();
    }

    TempStartDirectory start;
    // The objects the editor works on, new for every test.
    TileMap editedMap;
    TileMap paletteMap;
    Script script;
    MainWindow* window = nullptr;
    MapView* view = nullptr;
};
