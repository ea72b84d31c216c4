#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QWidget>

#include "foundation/image.h"
#include "image_handler_core/pane_values.h"
#include "image_handler_gui/frame_model.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QScrollBar;
class QPushButton;

// The left pane of both image handlers: the image's name and frame count,
// its frame list with the corner boxes of the selected frame, id, flag list,
// four parameters and the frame size ("X-Y proportions"). Controls sit at
// fixed pixel rectangles (resources/image_handler_pane.h) and scroll by 10
// pixels per step when the pane is lower than 810 pixels.
//
// The frame list shows the pane's FrameModel (frame_model.h), which holds
// the frames as numbers. The value boxes hold numbers too: what is typed is
// checked as it is typed (pane_values.h); text that is no number of the
// box's kind or out of its range is refused, the value stays, and the
// reason shows beside the box (refusal()). A box left (or Return pressed)
// with a number not yet complete ("", "-") shows its value again.
//
// The list and the corner boxes show the frames in texels of the image
// shown (setTexelSize; the fractions as tips): a corner on a texel edge as
// whole texels ("16"), another as its fraction ("0.3333"); the boxes take
// whole texels or fractions with a point, inside the image (checkBoxText).
// What is kept is the fraction.
//
// Folder mode shows an image (showImage) and writes the values into the
// selected image every pass (commitEditor); its frames are shown only, and
// the controls that would change them (the corner boxes, Add, Remove, Alter,
// Insert) are disabled. Single-file mode makes frames: Add, Remove, Alter,
// Insert, Duplicate and a row dragged to another place are edits of the
// frame model (named steps of its history), and value edits are reported
// through onEdited.
class EditorPane : public QWidget {
public:
    enum class Mode { folder, singleFile };

    // Control ids of the pane.
    enum Id {
        imageName = 3,
        frameLabel = 4,
        frameList = 5,
        scrollBar = 6,
        boxX = 8,
        boxY = 9,
        boxX2 = 11,
        boxY2 = 12,
        addButton = 13,
        removeButton = 14,
        alterButton = 15,
        idBox = 16,
        flagList = 18,
        param0 = 20,
        param1 = 21,
        param2 = 23,
        param3 = 24,
        frameWidthBox = 26,
        frameHeightBox = 27,
        insertButton = 28,
    };

    explicit EditorPane(Mode mode, QWidget* parent = nullptr);
    ~EditorPane() override;

    Mode mode() const { return mode_; }
    QWidget* control(int id) const;
    QLineEdit* box(int id) const;
    FrameListView* frames() const { return frameList_; }
    FrameModel& frameModel() const { return *frameModel_; }
    QListWidget* flags() const { return flagList_; }
    QScrollBar* scroller() const { return scrollBar_; }
    int scrollPosition() const;

    // Which value the person changed (the control's id comes with it).
    enum class Edit { id, flag, parameters, frameSize };

    // What the pane shows: the frame list's texts and the values.
    struct Values {
        std::vector<std::string> entries;
        ImageValues numbers;
        bool operator==(const Values&) const = default;
    };
    Values values() const;

    // A value edited by the person (a box's number or the flag changed), and
    // a refusal the person should read in a message box.
    std::function<void(Edit what, int control)> onEdited;
    std::function<void(const std::string&)> onRefused;

    // The values as numbers; showValues shows others without reporting them
    // as edits.
    const ImageValues& imageValues() const { return values_; }
    void showValues(const ImageValues& values);
    // Counts the ends of typing (Return, or the focus leaving a value box)
    // and showValues: typing into one box within one count is one edit.
    int typingCount() const { return typingCount_; }

    // The frame list's texts in order; the selected index or -1.
    std::vector<std::string> entries() const;
    int selectedFrame() const;
    // The flag list's selected index or -1.
    int selectedFlag() const;

    // The image's size in texels, which the frame list and the corner boxes
    // show and take frames in (0: no image; fractions only). The corner
    // boxes show their numbers anew in it.
    void setTexelSize(std::uint32_t width, std::uint32_t height);

    // Folder mode: fills the pane from an image (name, "# of frames: %d",
    // its frames in its texels, id, flag, parameters, frame size).
    void showImage(const Image& image);
    // Folder mode with no image to edit (after a folder load, or an empty
    // cell picked): the controls show their initial texts, the frame and flag
    // lists are empty of selection, and the value controls take no input.
    // showImage makes them editable again.
    void showNoImage();
    // Folder mode: writes id, flag, parameters and frame size into image.
    // Returns true when a value changed. With no flag selected the flag stays.
    bool commitEditor(Image& image) const;
    // Single-file mode after a load: id, flag, frame size, parameters and the
    // frames (shown in the image's texels, kept exact).
    void fillFromImage(const Image& image);

    // The number in a corner box (the last text it accepted).
    double corner(int id) const;
    // Puts text into a box as if typed in one go, without reporting an edit;
    // refused (false, the box unchanged, the reason shown) when the box does
    // not accept it.
    bool setBoxText(int id, const std::string& text);
    // The reason shown beside a box for the last input it refused (empty:
    // none).
    QString refusal(int id) const;

    // Button actions (also what the buttons run). Insert puts the corner
    // boxes' rectangle before the selected frame (at the end with none
    // selected), which stays selected; it makes Add's checks.
    void add();
    void remove();
    void alter();
    void insert();
    // A copy of the selected frame after it, then selected (nothing without
    // a selection or at kMaxFrames frames: the person is told).
    void duplicate();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The wheel anywhere over the pane (where no list takes it) scrolls it.
    void wheelEvent(QWheelEvent* event) override;
    // Escape in a text box stays there: it would otherwise reach the main
    // window and close the program under the person's typing. The undo and
    // redo keys are left to the program's Edit menu, not the box's own undo.
    // Leaving a box ends its typing.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Box;
    // The value boxes, ended by one without a rule.
    static const Box* boxTable();
    void layOut();
    void frameSelected(int row);
    void edited(Edit what, int control);
    void setValuesEnabled(bool enabled);
    const Box* boxInfo(int id) const;
    // A box's text changed: its number follows when the text is accepted.
    void boxChanged(const Box& box, bool byPerson);
    void showRefusal(const Box& box, const std::string& reason);
    void endTyping(const Box& box);
    // Shows a number in a box (its text made from it) without reporting it.
    void showNumber(int id, double value, const std::string& text);
    void showValueTexts();
    // The frame for Add, Alter and Insert from the corner boxes; false when
    // a box holds no number (yet, or inside the image).
    bool cornerFrame(Frame& frame);
    // The corner boxes' frame when it may be added (otherwise refused with
    // its reason).
    bool newFrame(Frame& frame);
    void refuseEntry(int verdict);
    // The texels along a corner box's axis (0: none).
    std::uint32_t texelsFor(const Box& box) const;
    void showCorner(int id, double value);
    void showCornerTip(const Box& box);

    Mode mode_;
    std::map<int, QWidget*> controls_;
    FrameListView* frameList_ = nullptr;
    FrameModel* frameModel_ = nullptr;
    QListWidget* flagList_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    std::vector<QLabel*> reasonLabels_;
    std::uint32_t texelWidth_ = 0;
    std::uint32_t texelHeight_ = 0;
    std::map<int, std::string> refusals_;
    std::map<int, QString> acceptedTexts_;
    ImageValues values_;
    double corners_[4] = {};
    bool layingOut_ = false;
    bool filling_ = false;
    int typingCount_ = 0;
};
