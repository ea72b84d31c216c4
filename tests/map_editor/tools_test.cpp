// The Rectangle, Fill, Select and stamp tools, the random brush, cut, copy
// and paste of cells on the map document without a window: gestures in
// cells go to the tool manager; the layers are written and read as rows of
// letters ('.' empty, r red, g green, b blue).

#include <gtest/gtest.h>

#include <QObject>
#include <QUndoStack>

#include <filesystem>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation_gl/textures.h"
#include "gl_context.h"
#include "map_editor_lib/fill_tool.h"
#include "map_editor_lib/map_clip.h"
#include "map_editor_lib/map_document.h"
#include "map_editor_lib/tool_manager.h"
#include "map_editor_lib/view_math.h"
#include "script/script.h"
#include "test_support.h"
#include "tilemap/map_view_state.h"
#include "tilemap/tile_map.h"
#include "tilemap/view_mapping.h"

namespace {

namespace fs = std::filesystem;

// The map size every ToolsTest map starts with, so each Art written or read back holds five
// strings of six letters; a case that calls newMap with other sizes reads back art of those sizes.
constexpr std::uint32_t kColumns = 6;
constexpr std::uint32_t kRows = 5;
// brush() sets this layer before each pick, and the gesture test checks layers 0 and 2 as well, so
// paint that lands on the wrong layer shows up.
constexpr std::uint32_t kLayer = 1; // the painting layer of the gestures
using Art = std::vector<std::string>; // one string a row, one letter a column

// Builds a document and tool manager over a fresh 6 x 5 map for each test, with three solid tiles
// on disk. Members are destroyed in reverse order, so the tool manager goes before the document it
// was made from, and the GL context outlives the textures.
class ToolsTest : public ::testing::Test {
protected:
    // An ASSERT here ends SetUp early, and gtest then skips the test body. The fixed random seed
    // makes random brushes paint the same cells on every run.
    void SetUp() override {
        ASSERT_TRUE(gl.valid());
        fs::create_directories(start.path() / "temf");
        // Red, green and blue match fileOf's r, g and any other letter; art() reads them back by
        // the end of their file names.
        writeSolidBitmap(start.file("teif/tiles/0_0.bmp"), 32, 32, {255, 0, 0});
        writeSolidBitmap(start.file("teif/tiles/1_0.bmp"), 32, 32, {0, 255, 0});
        writeSolidBitmap(start.file("teif/tiles/0_1.bmp"), 32, 32, {0, 0, 255});
        // The document gets the view state and texture owner by address and a callback that makes
        // the test's GL context current, so those members are declared before it.
        document = std::make_unique<MapDocument>(map, script, start.root());
        document->setDisplay({&view, &textures, [this] { gl.makeCurrent(); }});
        tools = std::make_unique<ToolManager>(*document);
        tools->setRandomSeed(7);
        document->newMap(kColumns, kRows);
    }

    // Any letter but r and g gives the blue tile; draw() never passes '.', which it turns into the
    // null brush itself.
    static const char* fileOf(char letter) {
        return letter == 'r' ? "teif\\tiles\\0_0.bmp"
               : letter == 'g' ? "teif\\tiles\\1_0.bmp"
                               : "teif\\tiles\\0_1.bmp";
    }
    // Images are looked up per layer, so one file gives an Image for each layer; the result is not
    // checked for null here.
    Image* imageOn(char letter, std::uint32_t layer) {
        return document->layerImage(fileOf(letter), layer);
    }
    // The brush: one image (picked on the painting layer).
    void brush(char letter) {
        // The layer is set before the pick, so the picked image is the painting layer's. The
        // ASSERT returns only from this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        tools->setLayer(kLayer);
        ASSERT_TRUE(tools->pickImage(fileOf(letter)));
    }

    // Writes art into layer as one step of its own.
    void draw(std::uint32_t layer, const Art& art) {
        // Every cell of the art is written, '.' included, so a draw replaces all a layer held; the
        // whole of it sits between beginEdit and endEdit and so makes one undo step named Paint.
        document->beginEdit("Paint");
        for (std::size_t row = 0; row < art.size(); ++row)
            for (std::size_t column = 0; column < art[row].size(); ++column)
                document->paint(layer, static_cast<std::int32_t>(column),
                                static_cast<std::int32_t>(row),
                                art[row][column] == '.' ? &map.nullBrush
                                                        : imageOn(art[row][column], layer));
        document->endEdit();
    }
    Art art(std::uint32_t layer) const {
        // Every cell starts as '?', so a tile that is not one of the three stays visible in a
        // failed comparison; the null brush is found by its address.
        Art rows(map.height, std::string(map.width, '?'));
        for (std::uint32_t row = 0; row < map.height; ++row)
            for (std::uint32_t column = 0; column < map.width; ++column) {
                const Image* image = map.cell(layer, column, row);
                const std::string name = image->name;
                rows[row][column] = image == &map.nullBrush        ? '.'
                                    : name.ends_with("0_0.bmp") ? 'r'
                                    : name.ends_with("1_0.bmp") ? 'g'
                                    : name.ends_with("0_1.bmp") ? 'b'
                                                                : '?';
            }
        return rows;
    }

    // Each event carries the cell and true; drag sends a single move straight to the end cell, so
    // the tools see no cells in between.
    void press(std::int32_t column, std::int32_t row) { tools->press({{column, row}, true}); }
    void moveTo(std::int32_t column, std::int32_t row) { tools->move({{column, row}, true}); }
    void release(std::int32_t column, std::int32_t row) { tools->release({{column, row}, true}); }
    void drag(TileIndex from, TileIndex to) {
        press(from.column, from.row);
        moveTo(to.column, to.row);
        release(to.column, to.row);
    }

    // Declared first, so it is built before and destroyed after every member that draws with GL.
    TestGlContext gl;
    TempStartDirectory start;
    TileMap map;
    Script script;
    MapViewState view;
    TextureOwner textures;
    std::unique_ptr<MapDocument> document;
    std::unique_ptr<ToolManager> tools;
};

// One drag on the painting layer: before is drawn there first, after is what the layer must hold
// once the release ends the gesture.
struct GestureCase {
    const char* what;
    BrushMode mode;
    Art before; // the painting layer
    TileIndex from, to; // press, then a move and the release
    Art after;
};

// Each case runs on a fresh map; a case that changes the layer must add exactly one undo step,
// which undo removes and redo puts back, while one that changes nothing adds none.
TEST_F(ToolsTest, FillAndRectangleChangeTheCellsOfTheirGestureAsOneStep) {
    const Art walls = {"..r...", "..r...", "rrr...", "....b.", "...b.b"};
    // Fill takes the 4-connected region of the pressed cell's image: from (5,0) the empty cells
    // reach down to row 3 and the left of row 4, but (4,4) touches only b cells and diagonal
    // neighbours, so it stays empty. Rectangle corners come in any order and are inclusive, and
    // parts past the edges are clipped: (4,3) to (9,8) paints columns 4-5 of rows 3-4 only.
    const std::vector<GestureCase> cases = {
        {"fill an empty pocket: the walls hold", BrushMode::Fill, walls, {0, 0}, {0, 0},
         {"ggr...", "ggr...", "rrr...", "....b.", "...b.b"}},
        {"fill the empty rest through the map's edges, not into the diagonal hole",
         BrushMode::Fill, walls, {5, 0}, {5, 0},
         {"..rggg", "..rggg", "rrrggg", "ggggbg", "gggb.b"}},
        {"fill a region of an image, 4-connected only", BrushMode::Fill, walls, {2, 2}, {2, 2},
         {"..g...", "..g...", "ggg...", "....b.", "...b.b"}},
        {"fill through a gap in a wall", BrushMode::Fill, {"..r...", ".....r", "..r...", "rrr...", "..r..."},
         {0, 0}, {0, 0}, {"ggrggg", "gggggr", "ggrggg", "rrrggg", "..rggg"}},
        {"fill of a one-cell region at the corner", BrushMode::Fill, walls, {5, 4}, {5, 4},
         {"..r...", "..r...", "rrr...", "....b.", "...b.g"}},
        {"fill outside the map", BrushMode::Fill, walls, {6, 0}, {6, 0}, walls},
        {"fill with the image the region holds", BrushMode::Fill,
         {"gg....", "gg....", "......", "......", "......"}, {0, 0}, {0, 0},
         {"gg....", "gg....", "......", "......", "......"}},
        {"rectangle down-right", BrushMode::Rectangle, walls, {1, 1}, {3, 2},
         {"..r...", ".ggg..", "rggg..", "....b.", "...b.b"}},
        {"rectangle up-left", BrushMode::Rectangle, walls, {3, 2}, {1, 1},
         {"..r...", ".ggg..", "rggg..", "....b.", "...b.b"}},
        {"rectangle up-right", BrushMode::Rectangle, walls, {1, 2}, {3, 1},
         {"..r...", ".ggg..", "rggg..", "....b.", "...b.b"}},
        {"rectangle down-left", BrushMode::Rectangle, walls, {3, 1}, {1, 2},
         {"..r...", ".ggg..", "rggg..", "....b.", "...b.b"}},
        {"rectangle past the far edge", BrushMode::Rectangle, walls, {4, 3}, {9, 8},
         {"..r...", "..r...", "rrr...", "....gg", "...bgg"}},
        {"rectangle past the near edge", BrushMode::Rectangle, walls, {1, 1}, {-3, -2},
         {"ggr...", "ggr...", "rrr...", "....b.", "...b.b"}},
        {"rectangle wholly outside", BrushMode::Rectangle, walls, {-3, -3}, {-1, -1}, walls},
    };
    for (const GestureCase& c : cases) {
        SCOPED_TRACE(c.what);
        document->newMap(kColumns, kRows);
        // The brush is picked again after each newMap.
        ASSERT_NO_FATAL_FAILURE(brush('g'));
        draw(0, {"bbbbbb", "bbbbbb", "bbbbbb", "bbbbbb", "bbbbbb"}); // another layer, untouched
        draw(kLayer, c.before);
        const Art before = art(kLayer);
        tools->setMode(c.mode);
        // Counted after both draws, so only the gesture's own step is measured.
        const int steps = document->undoStack()->count();
        QObject context;
        int notices = 0;
        // Counts the document's change notices during the drag alone.
        document->contentsChanged.connect(&context, [&] { ++notices; });
        drag(c.from, c.to);
        EXPECT_FALSE(tools->gestureActive());
        EXPECT_EQ(art(kLayer), c.after);
        EXPECT_EQ(art(0), Art(5, "bbbbbb"));
        EXPECT_EQ(art(2), Art(5, "......"));
        // A fill outside the map or with the image the region already holds leaves the layer as it
        // was, so such a case expects no step and skips undo.
        const bool changed = c.after != before;
        EXPECT_EQ(document->undoStack()->count(), steps + (changed ? 1 : 0));
        // The cells' notice and the step's: not one a cell.
        EXPECT_LE(notices, 2) << "one change notice for the whole gesture";
        if (!changed)
            continue;
        document->undo();
        EXPECT_EQ(art(kLayer), before) << "undone as one step";
        document->redo();
        EXPECT_EQ(art(kLayer), c.after);
    }
}

TEST_F(ToolsTest, TheRectangleShowsWhatItWouldPaintWhileDragging) {
    ASSERT_NO_FATAL_FAILURE(brush('g'));
    draw(kLayer, {"g.....", "......", "......", "......", "......"});
    tools->setMode(BrushMode::Rectangle);
    std::vector<PreviewCell> preview;
    // Before any press the preview is the one cell under the pointer.
    tools->preview({{2, 2}, true}, preview);
    ASSERT_EQ(preview.size(), 1u) << "before the press: the cell under the pointer";
    press(1, 1);
    moveTo(0, 0);
    preview.clear();
    // During the drag from (1,1) to (0,0) the preview lists only the rectangle's cells whose image
    // would change, each on the painting layer.
    tools->preview({{0, 0}, true}, preview);
    std::set<std::pair<int, int>> cells;
    for (const PreviewCell& cell : preview) {
        EXPECT_EQ(cell.layer, kLayer);
        cells.insert({cell.cell.column, cell.cell.row});
    }
    EXPECT_EQ(cells, (std::set<std::pair<int, int>>{{0, 1}, {1, 0}, {1, 1}}))
        << "the cells that would change: (0,0) holds green already";
    // cancel ends the gesture in place of a release.
    tools->cancel();
    EXPECT_EQ(art(kLayer)[1], "......") << "a cancelled drag paints nothing";
}

// Choosing Eraser and then another tool keeps erasing: the rectangle over (0,0)-(1,1) empties four
// cells, and a fill at (5,4) empties the whole green region, which the erased corner leaves in one
// piece.
TEST_F(ToolsTest, AfterTheEraserTheRectangleAndTheFillErase) {
    ASSERT_NO_FATAL_FAILURE(brush('g'));
    draw(kLayer, {"gggggg", "gggggg", "gggggg", "gggggg", "gggggg"});
    tools->setMode(BrushMode::Eraser);
    tools->setMode(BrushMode::Rectangle);
    drag({0, 0}, {1, 1});
    EXPECT_EQ(art(kLayer)[0], "..gggg");
    tools->setMode(BrushMode::Eraser);
    tools->setMode(BrushMode::Fill);
    // The map is checked after the press alone, so the fill takes effect on press.
    press(5, 4);
    EXPECT_EQ(art(kLayer), Art(5, "......"));
}

// The selection reads {column, row, width, height}: (1,1) to (3,2) gives 3 wide by 2 high in every
// drag direction, (4,3) to (9,9) is clipped to 2 x 2, one cell gives 1 x 1, and a drag wholly off
// the map gives the empty rect.
TEST_F(ToolsTest, SelectDragsARectangleInsideTheMapInAnyDirection) {
    tools->setMode(BrushMode::Select);
    const struct {
        TileIndex from, to;
        CellRect selected;
    } cases[] = {
        {{1, 1}, {3, 2}, {1, 1, 3, 2}}, {{3, 2}, {1, 1}, {1, 1, 3, 2}},
        {{3, 1}, {1, 2}, {1, 1, 3, 2}}, {{4, 3}, {9, 9}, {4, 3, 2, 2}},
        {{2, 2}, {2, 2}, {2, 2, 1, 1}}, {{-4, -4}, {-1, -1}, {}},
    };
    for (const auto& c : cases) {
        drag(c.from, c.to);
        EXPECT_EQ(tools->selection(), c.selected) << c.from.column << "," << c.from.row;
    }
    EXPECT_EQ(document->undoStack()->count(), 0) << "selecting changes no cell";
    tools->selectAll();
    EXPECT_EQ(tools->selection(), (CellRect{0, 0, 6, 5}));
    // newMap clears the selection along with the cells.
    document->newMap(3, 3);
    EXPECT_TRUE(tools->selection().empty()) << "a new map selects nothing";
}

// The 2 x 2 stamp is copied from all three layers, passed through clipText and parseClip as
// between two maps, and placed from its top-left cell at (2,1) and at (5,4).
TEST_F(ToolsTest, CopyAndPasteAStampOfAllThreeLayers) {
    draw(0, {"rr....", "rr....", "......", "......", "......"});
    draw(1, {".g....", "g.....", "......", "......", "......"});
    draw(2, {"b.....", "......", "......", "......", "......"});
    tools->setMode(BrushMode::Select);
    drag({0, 0}, {1, 1});
    const MapClip copied = tools->copySelection();
    ASSERT_EQ(copied.columns, 2);
    ASSERT_EQ(copied.rows, 2);

    // Through the clipboard's text, as between two maps.
    MapClip clip;
    std::string reason;
    ASSERT_TRUE(parseClip(clipText(copied), clip, reason)) << reason;
    // Since draw writes every cell, this also empties the copied g cells in layer 1's corner; the
    // b block is there to show that empty stamp cells keep the map's cells.
    draw(1, {"......", "......", "......", "....bb", "....bb"});
    // Fill is chosen before the stamp is held, so that dropStamp can be seen to bring it back.
    tools->setMode(BrushMode::Fill);
    // holdStamp gives an empty result on success and switches the tool to Stamp.
    ASSERT_TRUE(tools->holdStamp(clip).empty());
    EXPECT_EQ(tools->mode(), BrushMode::Stamp);
    EXPECT_EQ(tools->footprint(), (CellFootprint{0, 0, 1, 1}));

    const int steps = document->undoStack()->count();
    press(2, 1); // top-left on the pointer's cell
    release(2, 1);
    press(5, 4); // partly off the map: only its top-left cell lands
    release(5, 4);
    // At (2,1) the red block covers columns 2-3 of rows 1-2, joining the copied corner into the
    // row rrrr; at (5,4) only the stamp's top-left cell is on the map.
    EXPECT_EQ(document->undoStack()->count(), steps + 2) << "each placing one step";
    EXPECT_EQ(tools->mode(), BrushMode::Stamp) << "the stamp stays until another tool";
    EXPECT_EQ(art(0), (Art{"rr....", "rrrr..", "..rr..", "......", ".....r"}));
    EXPECT_EQ(art(1), (Art{"......", "...g..", "..g...", "....bb", "....bb"}))
        << "empty stamp cells leave the map's cells";
    EXPECT_EQ(art(2), (Art{"b.....", "..b...", "......", "......", ".....b"}));

    std::vector<PreviewCell> preview;
    tools->preview({{4, 0}, true}, preview);
    // 7 = 4 red on layer 0 + 2 green on layer 1 + 1 blue on layer 2: at (4,0) the stamp covers
    // columns 4-5 of rows 0-1, none of it off the map, and its empty cells are not previewed.
    EXPECT_EQ(preview.size(), 4u + 2u + 1u - 0u) << "the stamp's cells at the pointer";

    // Undo goes back one placement at a time: first the one at (5,4), where layer 1's b stays,
    // then the one at (2,1).
    document->undo();
    EXPECT_EQ(art(0)[4], "......");
    EXPECT_EQ(art(1)[4], "....bb");
    document->undo();
    EXPECT_EQ(art(0), (Art{"rr....", "rr....", "......", "......", "......"}));
    document->redo();
    EXPECT_EQ(art(0)[2], "..rr..");

    tools->dropStamp();
    EXPECT_EQ(tools->mode(), BrushMode::Fill) << "Escape brings back the tool before the paste";
    EXPECT_EQ(tools->footprint(), CellFootprint{});
}

// Every layer is drawn red, then the selection from (1,1) to (2,3), columns 1-2 of rows 1-3, is
// emptied on all three layers by one step named by the string given to deleteSelection.
TEST_F(ToolsTest, CutAndDeleteEmptyTheSelectionOnEveryLayerAsOneStep) {
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
        draw(layer, Art(5, "rrrrrr"));
    // With no selection, deleteSelection returns false.
    EXPECT_FALSE(tools->deleteSelection("Delete")) << "nothing selected";
    tools->setMode(BrushMode::Select);
    drag({1, 1}, {2, 3});
    const int steps = document->undoStack()->count();
    ASSERT_TRUE(tools->deleteSelection("Cut"));
    EXPECT_EQ(document->undoStack()->count(), steps + 1);
    EXPECT_EQ(document->undoStack()->undoText(), "Cut");
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
        EXPECT_EQ(art(layer), (Art{"rrrrrr", "r..rrr", "r..rrr", "r..rrr", "rrrrrr"})) << layer;
    document->undo();
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
        EXPECT_EQ(art(layer), Art(5, "rrrrrr")) << layer;
}

// paintedBy starts each run on a new 40 x 40 map with three images and a seed; a drag from (0,0)
// to (39,39) covers all 1600 cells for Rectangle and for Fill, whose press fills the empty map, so
// each image should take about 1600 / 3 = 533 cells, within 120.
TEST_F(ToolsTest, ARandomBrushPaintsEachCellWithOneOfItsImages) {
    tools->setLayer(kLayer);
    ASSERT_TRUE(tools->pickImage(fileOf('r')));
    ASSERT_TRUE(tools->addImage(fileOf('b')));
    // Adding an image the brush already has still succeeds, yet the brush keeps two images.
    ASSERT_TRUE(tools->addImage(fileOf('b'))) << "an image joins once";
    EXPECT_EQ(tools->images().size(), 2u);
    const auto paintedBy = [&](BrushMode mode, std::uint32_t seed) {
        document->newMap(40, 40);
        tools->setLayer(kLayer);
        tools->pickImage(fileOf('r'));
        tools->addImage(fileOf('g'));
        tools->addImage(fileOf('b'));
        tools->setRandomSeed(seed);
        tools->setMode(mode);
        drag({0, 0}, {39, 39});
        std::vector<char> letters;
        for (const std::string& row : art(kLayer))
            letters.insert(letters.end(), row.begin(), row.end());
        return letters;
    };
    for (BrushMode mode : {BrushMode::Rectangle, BrushMode::Fill, BrushMode::Brush5x5}) {
        const std::vector<char> first = paintedBy(mode, 11);
        std::map<char, int> uses;
        for (char letter : first)
            ++uses[letter];
        EXPECT_EQ(uses.count('?'), 0u);
        for (char letter : {'r', 'g', 'b'})
            EXPECT_GT(uses[letter], 0) << letter << " used";
        // Brush5x5 may leave cells empty, so for it only the use of all three images is checked.
        if (mode != BrushMode::Brush5x5) {
            EXPECT_EQ(uses['.'], 0) << "every cell painted";
            for (char letter : {'r', 'g', 'b'})
                EXPECT_NEAR(uses[letter], 1600 / 3, 120) << "uniform: " << letter;
        }
        // Repeating a seed must repeat every cell; seed 12 must differ in at least one.
        EXPECT_EQ(paintedBy(mode, 11), first) << "the same seed, the same cells";
        EXPECT_NE(paintedBy(mode, 12), first);
    }
    // A plain pick replaces all of the brush's images.
    ASSERT_TRUE(tools->pickImage(fileOf('g')));
    EXPECT_EQ(tools->images().size(), 1u) << "a plain pick: one image again";
}

// cells holds, for each layer, one index per cell into names, counting from 1 and with 0 for
// empty, so {1, 2} puts both names on layer 0. The text must read back to the same names and
// indices, also with CRLF line ends.
TEST(MapClipText, ReadsBackWhatItWroteAndRefusesOtherText) {
    MapClip clip;
    clip.columns = 2;
    clip.rows = 1;
    clip.names = {"teif\\a\\1.bmp", "teif\\b c\\2.bmp"};
    clip.cells[0] = {1, 2};
    clip.cells[1] = {0, 0};
    clip.cells[2] = {2, 0};
    const std::string text = clipText(clip);
    MapClip back;
    std::string reason;
    ASSERT_TRUE(parseClip(text, back, reason)) << reason;
    EXPECT_EQ(back.names, clip.names);
    for (std::uint32_t layer = 0; layer < kLayerCount; ++layer)
        EXPECT_EQ(back.cells[layer], clip.cells[layer]);
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(parseClip(crlf, back, reason)) << reason;

    // Each refused text must fail and leave a reason containing the given words; dropping the last
    // four characters cuts the text short.
    const struct {
        std::string text;
        const char* reason;
    } refused[] = {
        {"Hello from another program", "no map cells"},
        {"", "no map cells"},
        {text.substr(0, text.size() - 4), "incomplete"},
        {"tolm map cells 1\nsize 256 1\n", "larger than 255"},
        {"tolm map cells 1\nsize 1 1\nlayer 0\n1\nlayer 1\n0\nlayer 2\n0\n", "names no image"},
        {"tolm map cells 1\nsize 1 1\nlayer 0\n0\nlayer 2\n0\n", "layer 1"},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(parseClip(r.text, back, reason)) << r.text;
        EXPECT_NE(reason.find(r.reason), std::string::npos) << reason;
    }
}

// The world point under the pointer, in whole units (signed).
std::pair<std::int64_t, std::int64_t> pointUnder(const MapViewState& view, std::uint32_t x,
                                                 std::uint32_t y) {
    // Client x maps linearly onto the shown width; client y is flipped because world y grows up
    // from the map's bottom. Products are taken in 64 bits, and the camera is read as signed
    // because a camera left of or below the map is stored wrapped in an unsigned field.
    const ShownExtent shown = shownExtent(view);
    return {std::int64_t(shown.width) * x / view.clientWidth + static_cast<std::int32_t>(view.cameraX),
            std::int64_t(shown.height) - std::int64_t(shown.height) * y / view.clientHeight +
                static_cast<std::int32_t>(view.cameraY)};
}

// Starts at the farthest-out zoom and zooms in one level at a time, each step from the view the
// last one left; every level is compared with the first point, so drift that builds up across
// levels still fails.
TEST(ZoomAboutThePointer, HoldsThePointUnderThePointerOnSmallAndLargeMaps) {
    struct Case {
        const char* what;
        std::uint32_t columns, rows;
        std::uint32_t x, y; // the pointer, over the map's cell at the far corner
    };
    const Case cases[] = {
        {"20 x 15 map, its far corner", 20, 15, 0, 0},
        {"255 x 255 map, its far corner", 255, 255, 0, 0},
        {"10 x 40 map", 10, 40, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TileMap map;
        map.create(c.columns, c.rows);
        MapViewState view;
        view.clientWidth = 640;
        view.clientHeight = 480;
        view.viewWidth = zoomedExtent(640, kMinZoomLevel);
        view.viewHeight = zoomedExtent(480, kMinZoomLevel);
        view.cameraX = 0;
        // Aligns the map's top with the view's top; for a map shorter than the view this is
        // negative and wraps in the unsigned field.
        view.cameraY = static_cast<std::uint32_t>(std::int32_t(map.worldHeight) - std::int32_t(view.viewHeight));
        // The pointer over the middle of the map's bottom-right cell.
        const std::int64_t targetX = map.worldWidth - 16;
        const std::int64_t targetY = 16;
        const ShownExtent shown = shownExtent(view);
        // The inverse of pointUnder, truncated to whole pixels.
        const auto x = static_cast<std::uint32_t>((targetX - std::int32_t(view.cameraX)) * 640 / shown.width);
        const auto y = static_cast<std::uint32_t>(
            480 - (targetY - static_cast<std::int32_t>(view.cameraY)) * 480 / shown.height);
        const auto start = pointUnder(view, x, y);
        for (int level = kMinZoomLevel + 1; level <= kMaxZoomLevel; ++level) {
            zoomAbout(view, map, zoomedExtent(640, level), zoomedExtent(480, level), x, y);
            const auto now = pointUnder(view, x, y);
            // Within the pixel's rounding at the zoom it started from.
            EXPECT_NEAR(now.first, start.first, 32) << "level " << level;
            EXPECT_NEAR(now.second, start.second, 32) << "level " << level;
            const TileIndex cell = tileOfWorld(map, {static_cast<std::uint32_t>(now.first),
                                                     static_cast<std::uint32_t>(now.second)});
            EXPECT_EQ(cell.column, std::int32_t(c.columns) - 1) << "level " << level;
            EXPECT_EQ(cell.row, std::int32_t(c.rows) - 1) << "level " << level;
        }
    }
}

// wholeMapView gives the zoom level and camera x and y. Each expected level is the highest whose
// view, 640 / 2^level by 480 / 2^level units, holds the whole map: 30 x 15 cells are 960 x 480
// units, too wide for zoom 0 but within zoom -1's 1280 x 960, and a camera at (960 - 1280) / 2
// centres them.
TEST(WholeMap, FitsTheWholeMapCentred) {
    const struct {
        std::uint32_t columns, rows;
        WholeMapView expected;
    } cases[] = {
        // 640 x 480 units at zoom 0 hold 20 x 15 cells: the map at the middle.
        {20, 15, {0, 0, 0}},
        {10, 10, {0, (320 - 640) / 2, (320 - 480) / 2}},
        {30, 15, {-1, (960 - 1280) / 2, (480 - 960) / 2}},
        {255, 255, {-5, (8160 - 20480) / 2, (8160 - 15360) / 2}},
        {2, 2, {2, (64 - 160) / 2, (64 - 120) / 2}},
    };
    for (const auto& c : cases) {
        TileMap map;
        map.create(c.columns, c.rows);
        EXPECT_EQ(wholeMapView(map, 640, 480, 640, 480), c.expected) << c.columns << "x" << c.rows;
    }
}

} // namespace
