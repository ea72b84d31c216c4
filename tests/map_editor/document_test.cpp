// The map document and its tools without a window: gestures in cells go to
// the tool manager, which paints through the document's edits.

#include <gtest/gtest.h>

#include <QObject>
#include <QUndoStack>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "foundation_gl/textures.h"
#include "foundation_gui/notifier.h"
#include "gl_context.h"
#include "map_editor_lib/map_document.h"
#include "map_editor_lib/tool_manager.h"
#include "script/script.h"
#include "test_support.h"
#include "tilemap/map_view_state.h"
#include "tilemap/tile_map.h"

namespace {

namespace fs = std::filesystem;

// The map is 6 columns by 5 rows, so the 3x3 brush at (0, 0) and the 5x5 brush at (5, 4) both
// reach past its edges and only their cells inside the map change.
constexpr std::uint32_t kColumns = 6;
constexpr std::uint32_t kRows = 5;
constexpr std::uint32_t kLayer = 1; // painting goes to the manager's layer, not the first

// The start directory of the editor tests (red, green, blue 32 x 32 images in
// teif/tiles) with a document and its tools, shown in an offscreen context.
class DocumentTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp skips the test body, so no test runs without a working offscreen
    // context.
    void SetUp() override {
        ASSERT_TRUE(gl.valid());
        // The temf folder must exist before saveMapAs("town.temf") can write its file there.
        fs::create_directories(start.path() / "temf");
        writeSolidBitmap(start.file("teif/tiles/0_0.bmp"), 32, 32, {255, 0, 0});
        writeSolidBitmap(start.file("teif/tiles/1_0.bmp"), 32, 32, {0, 255, 0});
        writeSolidBitmap(start.file("teif/tiles/0_1.bmp"), 32, 32, {0, 0, 255});
        document = std::make_unique<MapDocument>(map, script, start.root());
        // The document gets the view state, the texture owner and a callback that makes the test's
        // offscreen context current.
        document->setDisplay({&view, &textures, [this] { gl.makeCurrent(); }});
        tools = std::make_unique<ToolManager>(*document);
        // A fixed seed keeps the tools' random choices the same from run to run, so the
        // several-image brush test gives the same cells each time.
        tools->setRandomSeed(7);
    }

    // A new map, painting on kLayer; the image of name (in teif/tiles) loaded.
    Image* image(const char* file) {
        // Image names use backslashes, the same form the reopened map reports for its cells'
        // names.
        const std::string name = std::string("teif\\tiles\\") + file;
        // EXPECT rather than ASSERT: a failed pick is reported with its name, and the caller
        // checks the returned pointer where it matters.
        EXPECT_TRUE(tools->pickImage(name.c_str())) << name;
        return tools->image();
    }

    // Every cell of every layer, layer by layer, column by column.
    std::vector<const Image*> cells() const {
        // The cells come out in the order index = layer * (columns * rows) + column * rows + row,
        // which is the order the tool test decodes.
        std::vector<const Image*> all;
        for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
            for (std::uint32_t column = 0; column < map.width; ++column)
                for (std::uint32_t row = 0; row < map.height; ++row)
                    all.push_back(map.cell(layer, column, row));
        return all;
    }

    // Members are destroyed in reverse order, so the tools go before the document they were built
    // on, and the context goes last.
    TestGlContext gl;
    TempStartDirectory start;
    TileMap map;
    Script script;
    MapViewState view;
    TextureOwner textures;
    std::unique_ptr<MapDocument> document;
    std::unique_ptr<ToolManager> tools;
};

// Ordering is by column and then by row, the same order cells() yields, so a sorted preview
// compares directly with the expected list.
struct Cell {
    std::int32_t column;
    std::int32_t row;
    bool operator==(const Cell&) const = default;
    auto operator<=>(const Cell&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Cell& cell) {
        return out << "(" << cell.column << "," << cell.row << ")";
    }
};

// Act::leave is played as tools->cancel(), which is how the pointer leaving the view reaches the
// tools.
enum class Act { press, move, release, leave };
struct Step {
    Act act;
    std::int32_t column = 0;
    std::int32_t row = 0;
    // False means the pointer is over a cell position but off the view.
    bool inView = true;
};

// The expected changed cells are listed column by column and then row by row, because the cells
// that differ are collected in that order.
struct ToolCase {
    const char* what;
    BrushMode mode;
    bool filled; // kLayer full of green first (for the Eraser)
    std::vector<Step> steps;
    std::vector<Cell> changed; // on kLayer, to green (to the empty image when filled)
    bool previewOfPress;       // the first step's preview is exactly what changes
};

TEST_F(DocumentTest, EachToolChangesTheCellsOfItsGestureAsOneUndoableStep) {
    const std::vector<ToolCase> cases = {
        {"1x1 click", BrushMode::Brush1x1, false,
         {{Act::press, 2, 2}, {Act::release, 2, 2}}, {{2, 2}}, true},
        {"1x1 drag along a row", BrushMode::Brush1x1, false,
         {{Act::press, 0, 1}, {Act::move, 3, 1}, {Act::release, 3, 1}},
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, false},
        {"a diagonal drag leaves no gap", BrushMode::Brush1x1, false,
         {{Act::press, 0, 0}, {Act::move, 3, 3}, {Act::release, 3, 3}},
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, false},
        {"hovering paints nothing", BrushMode::Brush1x1, false,
         {{Act::move, 1, 1}, {Act::move, 2, 2}}, {}, false},
        {"moves after the release paint nothing", BrushMode::Brush1x1, false,
         {{Act::press, 0, 0}, {Act::release, 0, 0}, {Act::move, 3, 3}}, {{0, 0}}, true},
        {"off the view nothing is painted, the line starts afresh", BrushMode::Brush1x1, false,
         {{Act::press, 0, 0}, {Act::move, 2, 0, false}, {Act::move, 4, 0}, {Act::release, 4, 0}},
         {{0, 0}, {4, 0}}, false},
        {"leaving the view ends the gesture", BrushMode::Brush1x1, false,
         {{Act::press, 0, 0}, {Act::leave}, {Act::move, 3, 0}, {Act::release, 3, 0}},
         {{0, 0}}, true},
        {"outside the map", BrushMode::Brush1x1, false,
         {{Act::press, 7, 1}, {Act::release, 7, 1}}, {}, true},
        {"3x3 at the corner, inside the map only", BrushMode::Brush3x3, false,
         {{Act::press, 0, 0}, {Act::release, 0, 0}}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, true},
        {"5x5 at the far corner", BrushMode::Brush5x5, false,
         {{Act::press, 5, 4}, {Act::release, 5, 4}},
         {{3, 2}, {3, 3}, {3, 4}, {4, 2}, {4, 3}, {4, 4}, {5, 2}, {5, 3}, {5, 4}}, true},
        {"3x3 dragged one cell", BrushMode::Brush3x3, false,
         {{Act::press, 2, 2}, {Act::move, 3, 2}, {Act::release, 3, 2}},
         {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3},
          {4, 1}, {4, 2}, {4, 3}},
         false},
        {"Eraser click", BrushMode::Eraser, true,
         {{Act::press, 1, 1}, {Act::release, 1, 1}}, {{1, 1}}, true},
        {"Eraser drag", BrushMode::Eraser, true,
         {{Act::press, 1, 1}, {Act::move, 1, 3}, {Act::release, 1, 3}},
         {{1, 1}, {1, 2}, {1, 3}}, false},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new empty map, so no paint is left over from the case before.
        document->newMap(kColumns, kRows);
        tools->setLayer(kLayer);
        Image* green = image("1_0.bmp");
        ASSERT_NE(green, nullptr);
        if (c.filled) {
            // The fill is one edit of its own, made before the undo count is taken, so it neither
            // counts as the case's step nor gets undone by the case's undo.
            document->beginEdit("Paint");
            for (std::uint32_t column = 0; column < kColumns; ++column)
                for (std::uint32_t row = 0; row < kRows; ++row)
                    document->paint(kLayer, static_cast<std::int32_t>(column),
                                    static_cast<std::int32_t>(row), green);
            document->endEdit();
        }
        tools->setMode(c.mode);
        const std::vector<const Image*> before = cells();
        const int steps = document->undoStack()->count();
        // The connection lives only as long as this context, so a callback from an earlier case
        // never touches this case's counter.
        QObject context;
        int notices = 0; // what a minimap would redraw on
        document->contentsChanged.connect(&context, [&] { ++notices; });

        std::vector<PreviewCell> preview;
        // The preview is taken at the first step's cell before any press, so it shows what a press
        // there would paint.
        tools->preview({{c.steps[0].column, c.steps[0].row}, true}, preview);
        for (const Step& step : c.steps) {
            const ToolPoint point{{step.column, step.row}, step.inView};
            switch (step.act) {
            case Act::press:
                tools->press(point);
                break;
            case Act::move:
                tools->move(point);
                break;
            case Act::release:
                tools->release(point);
                break;
            case Act::leave:
                tools->cancel();
                break;
            }
        }
        // Every sequence ends with no gesture held, whether it ended by a release, a leave or
        // never had a press.
        EXPECT_FALSE(tools->gestureActive());

        // The Eraser sets cells to the map's nullBrush, so a filled case expects that image in
        // place of green.
        const Image* painted = c.filled ? &map.nullBrush : green;
        std::vector<Cell> changed;
        const std::vector<const Image*> after = cells();
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (after[i] == before[i])
                continue;
            // The cell is decoded from the flat index, e.g. index 43 on the 6 x 5 map gives layer
            // 43 / 30 = 1, column 43 / 5 % 6 = 2 and row 43 % 5 = 3.
            const auto layer = static_cast<std::uint32_t>(i / (kColumns * kRows));
            const auto column = static_cast<std::int32_t>(i / kRows % kColumns);
            const auto row = static_cast<std::int32_t>(i % kRows);
            EXPECT_EQ(layer, kLayer) << column << "," << row;
            EXPECT_EQ(after[i], painted) << column << "," << row;
            changed.push_back({column, row});
        }
        EXPECT_EQ(changed, c.changed);
        // Change notices come only when cells change, so hovering or a click outside the map sends
        // none.
        EXPECT_EQ(notices > 0, !c.changed.empty()) << notices;
        // However many cells a drag paints, the whole gesture adds exactly one undo step, and a
        // gesture that changes nothing adds none.
        EXPECT_EQ(document->undoStack()->count(), steps + (c.changed.empty() ? 0 : 1));
        // The fill made in the filled cases leaves the map modified even when the gesture itself
        // changes nothing.
        EXPECT_EQ(document->mapModified(), !c.changed.empty() || c.filled);
        // Only single-press cases compare the preview, since a drag changes more cells than the
        // first preview shows.
        if (c.previewOfPress) {
            std::vector<Cell> previewed;
            for (const PreviewCell& cell : preview) {
                EXPECT_EQ(cell.layer, kLayer);
                EXPECT_EQ(cell.image, painted);
                previewed.push_back({cell.cell.column, cell.cell.row});
            }
            // The preview's order is not checked, so it is sorted before it is compared.
            std::sort(previewed.begin(), previewed.end());
            EXPECT_EQ(previewed, c.changed);
        }
        // The whole gesture is taken back at once.
        notices = 0;
        // One undo takes back the case's step, but a fill made beforehand is still on the stack,
        // so the modified flag is cleared by hand before the next case.
        document->undo();
        EXPECT_EQ(cells(), before);
        EXPECT_EQ(notices > 0, !c.changed.empty()) << notices;
        document->setMapModified(false);
    }
}

TEST_F(DocumentTest, TheCursorOutlinesEachToolsFootprint) {
    // The 3x3 brush reaches one cell each way from the pointer and the 5x5 brush two, while the
    // other modes cover only the cell under the pointer.
    const std::vector<std::pair<BrushMode, CellFootprint>> cases = {
        {BrushMode::Brush1x1, {0, 0, 0, 0}}, {BrushMode::Brush3x3, {-1, -1, 1, 1}},
        {BrushMode::Brush5x5, {-2, -2, 2, 2}}, {BrushMode::Eraser, {0, 0, 0, 0}},
        {BrushMode::InkDrop, {0, 0, 0, 0}}};
    for (const auto& [mode, footprint] : cases) {
        tools->setMode(mode);
        EXPECT_EQ(tools->footprint(), footprint) << static_cast<int>(mode);
    }
}

TEST_F(DocumentTest, InkDropTakesTheCellsImageAndHandsOverToTheOneByOneBrush) {
    document->newMap(kColumns, kRows);
    tools->setLayer(kLayer);
    Image* blue = image("0_1.bmp");
    Image* green = image("1_0.bmp");
    // The blue cell is painted as its own edit, before the undo count is taken.
    document->beginEdit("Paint");
    document->paint(kLayer, 3, 2, blue);
    document->endEdit();
    const int steps = document->undoStack()->count();
    QObject context;
    int picked = 0;
    std::vector<BrushMode> modes;
    tools->noticed.connect(&context, [&](ToolNotice notice) {
        picked += notice == ToolNotice::inkDropPicked ? 1 : 0;
    });
    tools->modeChanged.connect(&context, [&](BrushMode mode) { modes.push_back(mode); });

    // Switching to InkDrop is itself recorded, so the expected modes begin with InkDrop.
    tools->setMode(BrushMode::InkDrop);
    const std::vector<const Image*> before = cells();
    // A single press both takes the cell's image and switches the mode, and both effects show at
    // once.
    tools->press({{3, 2}, true});
    EXPECT_EQ(tools->image(), blue);
    EXPECT_EQ(tools->mode(), BrushMode::Brush1x1);
    EXPECT_EQ(picked, 1);
    EXPECT_EQ(modes, (std::vector<BrushMode>{BrushMode::InkDrop, BrushMode::Brush1x1}));
    // The click is the whole gesture: the button still held paints nothing.
    EXPECT_FALSE(tools->gestureActive());
    // The button is still held, but the gesture ended with the pick, so this move and release add
    // neither paint nor an undo step.
    tools->move({{0, 0}, true});
    tools->release({{0, 0}, true});
    EXPECT_EQ(cells(), before);
    EXPECT_EQ(document->undoStack()->count(), steps);

    // Outside the map the brush stays as it was.
    tools->setImages({green});
    tools->setMode(BrushMode::InkDrop);
    // (9, 9) lies outside the 6 x 5 map: the image stays green, but the mode still switches to 1x1
    // and the pick notice is still sent.
    tools->press({{9, 9}, true});
    EXPECT_EQ(tools->image(), green);
    EXPECT_EQ(tools->mode(), BrushMode::Brush1x1);
    EXPECT_EQ(picked, 2);
}

TEST_F(DocumentTest, ABrushOfSeveralImagesGivesEachCellOneOfThem) {
    document->newMap(kColumns, kRows);
    Image* red = image("0_0.bmp");
    Image* green = image("1_0.bmp");
    tools->setImages({red, green});
    tools->setMode(BrushMode::Brush5x5);
    std::vector<PreviewCell> preview;
    // The preview has all 25 cells of the 5x5 brush but no image for them, because each cell's
    // image is chosen only when it is painted.
    tools->preview({{2, 2}, true}, preview);
    ASSERT_EQ(preview.size(), 25u);
    EXPECT_EQ(preview[0].image, nullptr) << "chosen as each cell is painted";
    tools->press({{2, 2}, true});
    tools->release({{2, 2}, true});
    int reds = 0;
    int greens = 0;
    // The 5x5 brush at (2, 2) covers columns 0 to 4 and rows 0 to 4, all inside the map, read here
    // on layer 0.
    for (std::uint32_t column = 0; column < 5; ++column)
        for (std::uint32_t row = 0; row < 5; ++row) {
            const Image* cell = map.cell(0, column, row);
            reds += cell == red ? 1 : 0;
            greens += cell == green ? 1 : 0;
        }
    // Every covered cell gets one of the two images, and with seed 7 both images are used.
    EXPECT_EQ(reds + greens, 25);
    EXPECT_GT(reds, 0);
    EXPECT_GT(greens, 0);
}

TEST_F(DocumentTest, ACommandDuringAGestureEndsItFirstAsAStepOfItsOwn) {
    document->newMap(kColumns, kRows);
    Image* green = image("1_0.bmp");
    const std::vector<const Image*> blank = cells();
    // The press and the move paint columns 0 to 2 of row 0 inside an edit that stays open while
    // the button is held.
    tools->press({{0, 0}, true});
    tools->move({{2, 0}, true});
    ASSERT_TRUE(tools->gestureActive());
    ASSERT_TRUE(document->editOpen());
    // The undo first closes the open edit as one step and then undoes it, which leaves a single
    // step on the stack for redo.
    document->undo();
    EXPECT_FALSE(tools->gestureActive());
    EXPECT_FALSE(document->editOpen());
    EXPECT_EQ(cells(), blank) << "the held gesture is undone whole";
    EXPECT_EQ(document->undoStack()->count(), 1);
    // The moves and the release that follow belong to no gesture.
    tools->move({{4, 0}, true});
    tools->release({{4, 0}, true});
    EXPECT_EQ(cells(), blank);
    // The redo brings back the gesture's three cells exactly as they were painted before the undo
    // cut it short.
    document->redo();
    for (std::uint32_t column = 0; column < kColumns; ++column)
        EXPECT_EQ(map.cell(0, column, 0), column <= 2 ? green : &map.nullBrush) << column;
}

TEST_F(DocumentTest, NameModifiedStateAndTitleFollowTheHistoryAndTheFiles) {
    QObject context;
    int named = 0;
    int modified = 0;
    document->fileNameChanged.connect(&context, [&] { ++named; });
    document->modifiedChanged.connect(&context, [&] { ++modified; });
    // The modified state is checked against the title: a title ending in " *" must mean a modified
    // map.
    const auto expect = [&](int names, int modifications, const char* title) {
        EXPECT_EQ(named, names) << title;
        EXPECT_EQ(modified, modifications) << title;
        EXPECT_EQ(document->windowTitle().toStdString(), title);
        EXPECT_EQ(document->mapModified(), std::string(title).ends_with(" *")) << title;
    };
    expect(0, 0, "Tolm Engine 2.1");
    // A new map sends one name notice and no modified notice.
    document->newMap(kColumns, kRows);
    expect(1, 0, "Tolm  Editor 2.1");
    image("1_0.bmp");
    tools->press({{0, 0}, true});
    tools->release({{0, 0}, true});
    expect(1, 1, "Tolm  Editor 2.1 *");
    // Undoing back to the state after newMap clears the modified state, and the change sends a
    // notice of its own.
    document->undo();
    expect(1, 2, "Tolm  Editor 2.1");
    document->redo();
    expect(1, 3, "Tolm  Editor 2.1 *");

    // Saving sends one name notice and one modified notice, and marks the current step as the
    // clean one.
    const MapSaving saved = document->saveMapAs("town.temf");
    ASSERT_TRUE(saved.map.ok) << saved.map.reason;
    EXPECT_TRUE(fs::exists(start.path() / "temf" / "town.temf"));
    expect(2, 4, "Tolm Editor 2.1 -- town.temf");
    EXPECT_EQ(document->fileName(), "town.temf");
    document->undo();
    expect(2, 5, "Tolm Editor 2.1 -- town.temf *");
    // Redo returns to the step that was saved, so the map counts as unmodified again.
    document->redo(); // back to the step saved
    expect(2, 6, "Tolm Editor 2.1 -- town.temf");
    // Setting the flag marks the map modified without any change to the history, and saveMap then
    // writes under the current name without a name notice.
    document->setMapModified(true);
    expect(2, 7, "Tolm Editor 2.1 -- town.temf *");
    ASSERT_TRUE(document->saveMap().ok);
    expect(2, 8, "Tolm Editor 2.1 -- town.temf");

    // A load that fails leaves no map.
    const MapOpening opened = document->openMap("missing.temf");
    EXPECT_FALSE(opened.map.ok);
    EXPECT_FALSE(document->hasMap());
    expect(3, 8, "Tolm Engine 2.1");
    ASSERT_TRUE(document->openMap("town.temf").map.ok);
    expect(4, 8, "Tolm Editor 2.1 -- town.temf");
    // The first click painted layer 0 at (0, 0), and the reopened file names that cell's image
    // with the name used when picking it.
    EXPECT_EQ(map.cell(0, 0, 0)->name, std::string("teif\\tiles\\1_0.bmp"));
}

TEST(NotifierTest, ACallbackGoesWithItsContext) {
    Notifier<int> notifier;
    int kept = 0;
    int gone = 0;
    QObject stays;
    auto goes = std::make_unique<QObject>();
    notifier.connect(&stays, [&](int n) { kept += n; });
    notifier.connect(goes.get(), [&](int n) { gone += n; });
    notifier.notify(2);
    // Destroying the context drops its callback, so only the stays callback sees the 3: kept = 2 +
    // 3 = 5 while gone stays at 2.
    goes.reset();
    notifier.notify(3);
    EXPECT_EQ(kept, 5);
    EXPECT_EQ(gone, 2);
}

} // namespace
