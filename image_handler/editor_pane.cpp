#include "image_handler_gui/editor_pane.h"

#include <QCoreApplication>
#include <QFont>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>

#include "image_handler_core/frame_text.h"
#include "resources/image_handler_pane.h"
#include "image_handler_core/view_rules.h"

using image_handler_resources::kPaneControls;
using image_handler_resources::PaneControlKind;

EditorPane::EditorPane(Mode mode, QWidget* parent) : QWidget(parent), mode_(mode) {
    setObjectName("PalWindoClass");
    setAutoFillBackground(true);
    QPalette shade = palette();
    shade.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(shade);
    QFont font = this->font();
    font.setPointSize(8);
    setFont(font);

    for (const auto& t : kPaneControls) {
        QWidget* widget = nullptr;
        switch (t.kind) {
        case PaneControlKind::label:
            widget = new QLabel(QString::fromUtf8(t.text), this);
            break;
        case PaneControlKind::edit:
            widget = new QLineEdit(QString::fromUtf8(t.text), this);
            widget->installEventFilter(this);
            break;
        case PaneControlKind::button:
            widget = new QPushButton(QString::fromUtf8(t.text), this);
            break;
        case PaneControlKind::listBox: {
            auto* list = new QListWidget(this);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            list->setUniformItemSizes(true);
            widget = list;
            break;
        }
        case PaneControlKind::scrollBar:
            widget = new QScrollBar(Qt::Vertical, this);
            break;
        }
        widget->setObjectName(QString("control%1").arg(t.id));
        widget->setGeometry(t.x, t.y, 0, 0);
        controls_[t.id] = widget;
    }
    frameList_ = static_cast<QListWidget*>(controls_[frameList]);
    flagList_ = static_cast<QListWidget*>(controls_[flagList]);
    scrollBar_ = static_cast<QScrollBar*>(controls_[scrollBar]);

    scrollBar_->setRange(0, 5);
    scrollBar_->setPageStep(1);
    scrollBar_->setSingleStep(1);
    scrollBar_->setValue(0);
    for (const char* text : kFlagTexts)
        flagList_->addItem(QString::fromUtf8(text));
    flagList_->setCurrentRow(0);

    QObject::connect(scrollBar_, &QScrollBar::valueChanged, this, [this] { layOut(); });
    // Selection, not the current row: a list that gets the focus makes its
    // first entry current without anyone choosing it.
    QObject::connect(frameList_, &QListWidget::itemSelectionChanged, this,
                     [this] { frameSelected(selectedFrame()); });
    QObject::connect(flagList_, &QListWidget::itemSelectionChanged, this,
                     [this] { edited(Edit::flag, flagList); });
    for (int id : {idBox, param0, param1, param2, param3, frameWidthBox, frameHeightBox}) {
        const Edit what = id == idBox                                      ? Edit::id
                          : id == frameWidthBox || id == frameHeightBox ? Edit::frameSize
                                                                           : Edit::parameters;
        QObject::connect(box(id), &QLineEdit::textEdited, this,
                         [this, what, id] { edited(what, id); });
        QObject::connect(box(id), &QLineEdit::editingFinished, this, [this] { ++typingCount_; });
    }
    QObject::connect(static_cast<QPushButton*>(controls_[addButton]), &QPushButton::clicked, this,
                     [this] { add(); });
    QObject::connect(static_cast<QPushButton*>(controls_[removeButton]), &QPushButton::clicked,
                     this, [this] { remove(); });
    QObject::connect(static_cast<QPushButton*>(controls_[alterButton]), &QPushButton::clicked, this,
                     [this] { alter(); });
}

QWidget* EditorPane::control(int id) const {
    auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

QLineEdit* EditorPane::box(int id) const {
    return qobject_cast<QLineEdit*>(control(id));
}

int EditorPane::scrollPosition() const {
    return scrollBar_->value();
}

void EditorPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

namespace {
// Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z (and the platform's own undo and redo keys).
bool isUndoOrRedoKey(const QKeyEvent& key) {
    if (key.matches(QKeySequence::Undo) || key.matches(QKeySequence::Redo))
        return true;
    const Qt::KeyboardModifiers modifiers =
        key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    return (key.key() == Qt::Key_Z && (modifiers == Qt::ControlModifier ||
                                       modifiers == (Qt::ControlModifier | Qt::ShiftModifier))) ||
           (key.key() == Qt::Key_Y && modifiers == Qt::ControlModifier);
}
} // namespace

bool EditorPane::eventFilter(QObject* watched, QEvent* event) {
    const bool key =
        event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (key && qobject_cast<QLineEdit*>(watched) != nullptr) {
        const auto& pressed = *static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::KeyPress && pressed.key() == Qt::Key_Escape)
            return true;
        // Not taken by the box: the key goes on to the window's shortcuts,
        // and the box's own undo never runs.
        if (isUndoOrRedoKey(pressed)) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EditorPane::wheelEvent(QWheelEvent* event) {
    // The scroll bar turns the wheel into its own steps (three lines of 10
    // pixels a notch) and keeps them inside its range.
    if (scrollBar_->isVisible() && scrollBar_->maximum() > 0) {
        QCoreApplication::sendEvent(scrollBar_, event);
        return;
    }
    QWidget::wheelEvent(event);
}

void EditorPane::layOut() {
    if (layingOut_)
        return;
    layingOut_ = true;
    const int height = this->height();
    const int maximum = paneScrollMaximum(height);
    // The range first: it may clamp the position the controls are placed by.
    scrollBar_->setRange(0, maximum);
    const int shift = kPaneScrollStep * scrollBar_->value();
    for (const auto& t : kPaneControls) {
        QWidget* widget = controls_[t.id];
        if (t.kind == PaneControlKind::scrollBar) {
            // Whole, with its arrows, along the pane's right edge (a bar
            // at x 300 and 320 wide would show only its first 20 pixels).
            const int extent =
                std::min(kPaneWidth - t.x,
                         style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, widget));
            widget->setGeometry(kPaneWidth - extent, t.y, extent, height);
            widget->setVisible(paneScrollBarShown(height));
            continue;
        }
        const int width =
            mode_ == Mode::singleFile && t.singleFileWidth > 0 ? t.singleFileWidth : t.width;
        widget->setGeometry(t.x, t.y - shift, width, t.height);
    }
    layingOut_ = false;
}

std::vector<std::string> EditorPane::entries() const {
    std::vector<std::string> result;
    result.reserve(std::size_t(frameList_->count()));
    for (int i = 0; i < frameList_->count(); ++i)
        result.push_back(frameList_->item(i)->text().toStdString());
    return result;
}

namespace {
int selectedRow(const QListWidget* list) {
    const auto selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.front());
}
} // namespace

static void selectRow(QListWidget* list, int row) {
    list->setCurrentRow(row);
    if (row < 0)
        list->clearSelection();
}

int EditorPane::selectedFrame() const {
    return selectedRow(frameList_);
}

int EditorPane::selectedFlag() const {
    return selectedRow(flagList_);
}

void EditorPane::frameSelected(int row) {
    if (filling_ || row < 0)
        return;
    char text[32];
    std::snprintf(text, sizeof text, "Frame #: %d", row);
    static_cast<QLabel*>(controls_[frameLabel])->setText(text);
    const FrameNumbers n = parseFrameText(frameList_->item(row)->text().toStdString());
    setBoxText(boxX, formatG4(n.left));
    setBoxText(boxY, formatG4(n.bottom));
    setBoxText(boxX2, formatG4(n.right));
    setBoxText(boxY2, formatG4(n.top));
}

void EditorPane::edited(Edit what, int control) {
    if (!filling_ && onEdited)
        onEdited(what, control);
}

int EditorPane::integer(int id) const {
    return readInteger(box(id)->text().toStdString());
}

std::string EditorPane::cornerText(int id) const {
    return cornerBoxText(box(id)->text().toStdString());
}

void EditorPane::setBoxText(int id, const std::string& text) {
    box(id)->setText(QString::fromStdString(text));
}

void EditorPane::setValuesEnabled(bool enabled) {
    for (Id id : {frameList, boxX, boxY, boxX2, boxY2, idBox, flagList, param0, param1, param2,
                  param3, frameWidthBox, frameHeightBox})
        controls_[id]->setEnabled(enabled);
}

void EditorPane::showNoImage() {
    filling_ = true;
    for (const auto& t : kPaneControls) {
        if (auto* label = qobject_cast<QLabel*>(controls_[t.id]))
            label->setText(QString::fromUtf8(t.text));
        else if (auto* edit = qobject_cast<QLineEdit*>(controls_[t.id]))
            edit->setText(QString::fromUtf8(t.text));
    }
    frameList_->clear();
    selectRow(flagList_, -1);
    setValuesEnabled(false);
    filling_ = false;
}

void EditorPane::showImage(const Image& image) {
    filling_ = true;
    setValuesEnabled(true);
    static_cast<QLabel*>(controls_[imageName])->setText(QString::fromUtf8(image.name));
    char text[48];
    std::snprintf(text, sizeof text, "# of frames: %u", image.frameCount);
    static_cast<QLabel*>(controls_[frameLabel])->setText(text);
    frameList_->clear();
    for (std::uint32_t i = 0; i < image.frameCount && i < kMaxFrames; ++i)
        frameList_->addItem(QString::fromStdString(frameTextG4(image.frames[i])));
    setBoxText(idBox, std::to_string(image.id));
    // A flag outside the list (from a damaged file) selects nothing.
    selectRow(flagList_, image.flag < kFlagCount ? int(image.flag) : -1);
    setBoxText(param0, std::to_string(image.params[0]));
    setBoxText(param1, std::to_string(image.params[1]));
    setBoxText(param2, std::to_string(image.params[2]));
    setBoxText(param3, std::to_string(image.params[3]));
    setBoxText(frameWidthBox, std::to_string(image.frameWidth));
    setBoxText(frameHeightBox, std::to_string(image.frameHeight));
    filling_ = false;
}

bool EditorPane::commitEditor(Image& image) const {
    const Image before = image;
    image.id = integer(idBox);
    const int flag = selectedFlag();
    if (flag >= 0)
        image.flag = std::uint32_t(flag);
    image.params[0] = integer(param0);
    image.params[1] = integer(param1);
    image.params[2] = integer(param2);
    image.params[3] = integer(param3);
    image.frameWidth = std::uint32_t(integer(frameWidthBox));
    image.frameHeight = std::uint32_t(integer(frameHeightBox));
    return before.id != image.id || before.flag != image.flag ||
           before.params[0] != image.params[0] || before.params[1] != image.params[1] ||
           before.params[2] != image.params[2] || before.params[3] != image.params[3] ||
           before.frameWidth != image.frameWidth || before.frameHeight != image.frameHeight;
}

void EditorPane::fillFromImage(const Image& image) {
    filling_ = true;
    // Nothing of the previous image's frames stays: the selected frame's
    // number and its corners go back to their initial texts.
    for (const auto& t : kPaneControls)
        if (t.id == frameLabel || t.id == boxX || t.id == boxY || t.id == boxX2 || t.id == boxY2) {
            if (auto* label = qobject_cast<QLabel*>(controls_[t.id]))
                label->setText(QString::fromUtf8(t.text));
            else if (auto* edit = qobject_cast<QLineEdit*>(controls_[t.id]))
                edit->setText(QString::fromUtf8(t.text));
        }
    setBoxText(idBox, std::to_string(image.id));
    selectRow(flagList_, image.flag < kFlagCount ? int(image.flag) : -1);
    setBoxText(frameWidthBox, std::to_string(image.frameWidth));
    setBoxText(frameHeightBox, std::to_string(image.frameHeight));
    setBoxText(param0, std::to_string(image.params[0]));
    setBoxText(param1, std::to_string(image.params[1]));
    setBoxText(param2, std::to_string(image.params[2]));
    setBoxText(param3, std::to_string(image.params[3]));
    frameList_->clear();
    for (std::uint32_t i = 0; i < image.frameCount && i < kMaxFrames; ++i)
        frameList_->addItem(QString::fromStdString(frameTextFixed(image.frames[i])));
    filling_ = false;
}

void EditorPane::add() {
    if (mode_ != Mode::singleFile)
        return;
    const std::string x = cornerText(boxX), y = cornerText(boxY);
    const std::string x2 = cornerText(boxX2), y2 = cornerText(boxY2);
    const EntryVerdict verdict = checkNewEntry(entries(), x, y, x2, y2, true);
    if (verdict != EntryVerdict::accepted) {
        const std::string why = entryRefusalText(verdict);
        if (!why.empty() && onRefused)
            onRefused(why);
        return;
    }
    {
        const QSignalBlocker block(frameList_);
        frameList_->addItem(QString::fromStdString(frameTextFromBoxes(x, y, x2, y2)));
    }
    if (onFramesChanged)
        onFramesChanged();
    edited(Edit::add, addButton);
}

void EditorPane::remove() {
    if (mode_ != Mode::singleFile)
        return;
    const int row = selectedFrame();
    if (row < 0)
        return;
    {
        const QSignalBlocker block(frameList_);
        delete frameList_->takeItem(row);
        selectRow(frameList_, -1);
    }
    if (onFramesChanged)
        onFramesChanged();
    edited(Edit::remove, removeButton);
}

void EditorPane::alter() {
    if (mode_ != Mode::singleFile)
        return;
    const std::string x = cornerText(boxX), y = cornerText(boxY);
    const std::string x2 = cornerText(boxX2), y2 = cornerText(boxY2);
    const int row = selectedFrame();
    // With no entry selected Alter appends, so it meets the same limit as Add.
    const EntryVerdict verdict = checkNewEntry(entries(), x, y, x2, y2, row < 0);
    if (verdict != EntryVerdict::accepted) {
        const std::string why = entryRefusalText(verdict);
        if (!why.empty() && onRefused)
            onRefused(why);
        return;
    }
    const QString text = QString::fromStdString(frameTextFromBoxes(x, y, x2, y2));
    {
        const QSignalBlocker block(frameList_);
        if (row < 0) {
            frameList_->addItem(text);
        } else {
            delete frameList_->takeItem(row);
            frameList_->insertItem(row, text);
            frameList_->setCurrentRow(row);
        }
    }
    // The open image keeps its frame table until the next Add, Remove or load.
    edited(Edit::alter, alterButton);
}

EditorPane::Values EditorPane::values() const {
    Values v;
    v.entries = entries();
    v.id = box(idBox)->text().toStdString();
    v.flag = selectedFlag();
    int i = 0;
    for (int id : {param0, param1, param2, param3})
        v.params[std::size_t(i++)] = box(id)->text().toStdString();
    v.frameWidth = box(frameWidthBox)->text().toStdString();
    v.frameHeight = box(frameHeightBox)->text().toStdString();
    return v;
}

void EditorPane::setValues(const Values& v) {
    filling_ = true;
    ++typingCount_;
    if (v.entries != entries()) {
        const QSignalBlocker block(frameList_);
        const int row = selectedFrame();
        frameList_->clear();
        for (const std::string& entry : v.entries)
            frameList_->addItem(QString::fromStdString(entry));
        selectRow(frameList_, row < frameList_->count() ? row : -1);
    }
    setBoxText(idBox, v.id);
    selectRow(flagList_, v.flag < flagList_->count() ? v.flag : -1);
    int i = 0;
    for (int id : {param0, param1, param2, param3})
        setBoxText(id, v.params[std::size_t(i++)]);
    setBoxText(frameWidthBox, v.frameWidth);
    setBoxText(frameHeightBox, v.frameHeight);
    filling_ = false;
}
