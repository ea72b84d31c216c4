#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QWidget>

#include "foundation/image.h"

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
// Folder mode shows an image (showImage) and writes the boxes back into the
// selected image every pass (commitEditor); its Add, Remove and Alter do
// nothing. Single-file mode makes frames: Add, Remove and Alter change the
// frame list and report through the hooks below.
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
    };

    explicit EditorPane(Mode mode, QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    QWidget* control(int id) const;
    QLineEdit* box(int id) const;
    QListWidget* frames() const { return frameList_; }
    QListWidget* flags() const { return flagList_; }
    QScrollBar* scroller() const { return scrollBar_; }
    int scrollPosition() const;

    // What the person changed: the frame list (by a button) or one value
    // (the control's id comes with it).
    enum class Edit { add, remove, alter, id, flag, parameters, frameSize };

    // Everything single-file mode saves from the pane, as the controls hold
    // it: the frame entries, the value boxes' texts and the flag's row.
    struct Values {
        std::vector<std::string> entries;
        std::string id;
        int flag = -1;
        std::array<std::string, 4> params;
        std::string frameWidth;
        std::string frameHeight;
        bool operator==(const Values&) const = default;
    };

    // Single-file mode hooks: the frame list changed by Add or Remove (rebuild
    // the open image's frames), any entry or value edited by the person, and
    // a refusal the person should read.
    std::function<void()> onFramesChanged;
    std::function<void(Edit what, int control)> onEdited;
    std::function<void(const std::string&)> onRefused;

    // The saved values as shown; setValues shows others without reporting
    // them as edits (the frame selection stays where it still fits).
    Values values() const;
    void setValues(const Values& values);
    // Counts the ends of typing (Return, or the focus leaving a value box)
    // and setValues: typing into one box within one count is one edit.
    int typingCount() const { return typingCount_; }

    // The frame list's entries in order; the selected index or -1.
    std::vector<std::string> entries() const;
    int selectedFrame() const;
    // The flag list's selected index or -1.
    int selectedFlag() const;

    // Folder mode: fills the pane from an image (name, "# of frames: %d",
    // entries in formatG4, id, flag, parameters, frame size).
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
    // frames with six decimals.
    void fillFromImage(const Image& image);

    // Integer value of a box (as the C library reads it); corner-box texts as
    // read (at most 31 characters).
    int integer(int id) const;
    std::string cornerText(int id) const;
    void setBoxText(int id, const std::string& text);

    // Button actions (also what the buttons run).
    void add();
    void remove();
    void alter();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The wheel anywhere over the pane (where no list takes it) scrolls it.
    void wheelEvent(QWheelEvent* event) override;
    // Escape in a text box stays there: it would otherwise reach the main
    // window and close the program under the person's typing. The undo and
    // redo keys are left to the program's Edit menu, not the box's own undo.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOut();
    void frameSelected(int row);
    void edited(Edit what, int control);
    void setValuesEnabled(bool enabled);

    Mode mode_;
    std::map<int, QWidget*> controls_;
    QListWidget* frameList_ = nullptr;
    QListWidget* flagList_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    bool layingOut_ = false;
    bool filling_ = false;
    int typingCount_ = 0;
};
