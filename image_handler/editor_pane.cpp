/*
 * A side pane of Qt controls, built from kPaneControls, for an image's id, flag, parameters, frame
 * size and frame list. A BoxValidator refuses keystrokes by each box's boxTable rule, and
 * boxChanged turns accepted text into values_ or corners_. Refusals appear on reason lines beside
 * the boxes. The owner fills the pane through showImage, fillFromImage or showValues, with
 * filling_ set so no onEdited call goes out, and reads it back through commitEditor or values. In
 * single-file mode, Add, Insert and Alter build frames in the FrameModel from the four corner
 * boxes.
 */
#include "image_handler_gui/editor_pane.h"

#include <QCoreApplication>
#include <QFont>
#include <QItemSelectionModel>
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
#include <QValidator>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>

#include "image_handler_core/frame_text.h"
#include "image_handler_core/view_rules.h"
#include "image_handler_gui/frame_model.h"
#include "resources/image_handler_pane.h"

using image_handler_resources::kPaneControls;
using image_handler_resources::PaneControlKind;

// A value box: its control id, what it takes and the line beside it where
// its refusals are shown.
struct EditorPane::Box {
    int id;
    // Null only in the entry that ends boxTable.
    const BoxRule* rule;
    // Index into kReasonLines and reasonLabels_; the boxes of one row share a line.
    int reasonLine;
};

namespace {

// The boxes that take numbers, in the order of their values.
constexpr int kCornerBoxes[4] = {EditorPane::boxX, EditorPane::boxY, EditorPane::boxX2,
                                 EditorPane::boxY2};
// Index i here matches values_.params[i]. The index in kCornerBoxes matches corners_, which
// cornerFrame reads as left, bottom, right, top.
constexpr int kParamBoxes[4] = {EditorPane::param0, EditorPane::param1, EditorPane::param2,
                                EditorPane::param3};

// Where the reasons are shown, beside their boxes (pixels in the pane before
// scrolling, right of the boxes or of their row's label).
struct ReasonLine {
    int x, y, width, height;
};
// Entry order is the reasonLine index used in boxTable; layOut moves each line up by the scroll
// shift.
constexpr ReasonLine kReasonLines[] = {
    {115, 250, 180, 20}, // x, y: right of "(x,y)"
    {115, 310, 180, 20}, // x`, y`: right of "(x`,y`)"
    {120, 410, 175, 30}, // id: right of "Id"
    {130, 630, 165, 28}, // params 0 and 1
    {130, 690, 165, 28}, // params 2 and 3
    {125, 760, 170, 30}, // frame width and height
};

// Refuses a keystroke (or a paste) that makes a box's text no number of its
// kind or one out of its range; remembers why for the pane to show.
class BoxValidator : public QValidator {
public:
    // texels is asked again on every validation, so a setTexelSize between keystrokes changes the
    // allowed range at once.
    BoxValidator(const BoxRule& rule, std::function<std::uint32_t()> texels, QObject* parent)
        : QValidator(parent), rule_(rule), texels_(std::move(texels)) {}
    // Intermediate keeps partial text such as "-" or "1e" in the box. Invalid makes the QLineEdit
    // drop the keystroke and emit inputRejected, whose handler reads refusal_.
    State validate(QString& input, int&) const override {
        const BoxCheck check = checkBoxText(rule_, input.toStdString(), texels_());
        switch (check.verdict) {
        case BoxVerdict::accepted:
            return Acceptable;
        case BoxVerdict::incomplete:
            return Intermediate;
        case BoxVerdict::refused:
            refusal_ = check.reason;
            return Invalid;
        }
        return Invalid;
    }
    const std::string& refusal() const { return refusal_; }

private:
    // Held by reference, so the rule must outlive the validator.
    const BoxRule& rule_;
    std::function<std::uint32_t()> texels_;
    // Mutable because validate is const; it holds only the latest refusal.
    mutable std::string refusal_;
};

// Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z (and the platform's own undo and redo keys).
bool isUndoOrRedoKey(const QKeyEvent& key) {
    if (key.matches(QKeySequence::Undo) || key.matches(QKeySequence::Redo))
        return true;
    // Only Ctrl, Shift and Alt are compared, so other held modifiers do not stop a match, while
    // Ctrl+Alt+Z does not match.
    const Qt::KeyboardModifiers modifiers =
        key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    return (key.key() == Qt::Key_Z && (modifiers == Qt::ControlModifier ||
                                       modifiers == (Qt::ControlModifier | Qt::ShiftModifier))) ||
           (key.key() == Qt::Key_Y && modifiers == Qt::ControlModifier);
}

// Returns -1 when nothing is selected.
int selectedRow(const QListWidget* list) {
    const auto selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.front());
}

// A negative row also clears the selection, so nothing stays chosen.
void selectRow(QListWidget* list, int row) {
    list->setCurrentRow(row);
    if (row < 0)
        list->clearSelection();
}

// Copies at most kMaxFrames entries, whatever frameCount says.
std::vector<Frame> framesOf(const Image& image) {
    return std::vector<Frame>(image.frames, image.frames + std::min(image.frameCount, kMaxFrames));
}

} // namespace

// Builds every control from kPaneControls with zero size and leaves the sizing to layOut. Edits
// get this pane as their event filter.
EditorPane::EditorPane(Mode mode, QWidget* parent) : QWidget(parent), mode_(mode) {
    setObjectName("PalWindoClass");
    setAutoFillBackground(true);
    QPalette shade = palette();
    shade.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(shade);
    QFont font = this->font();
    font.setPointSize(8);
    setFont(font);

    frameModel_ = new FrameModel(this);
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
            QAbstractItemView* list = nullptr;
            // Only the frame list uses the FrameModel. Any other list box becomes a
            // single-selection QListWidget, and the casts below expect flagList to be one.
            if (t.id == frameList) {
                auto* frames = new FrameListView(this);
                frames->setModel(frameModel_);
                list = frames;
            } else {
                auto* flags = new QListWidget(this);
                flags->setSelectionMode(QAbstractItemView::SingleSelection);
                flags->setUniformItemSizes(true);
                list = flags;
            }
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            widget = list;
            break;
        }
        case PaneControlKind::scrollBar:
            widget = new QScrollBar(Qt::Vertical, this);
            break;
        }
        // eventFilter strips the seven letters of "control" from this name to find a box's id.
        widget->setObjectName(QString("control%1").arg(t.id));
        widget->setGeometry(t.x, t.y, 0, 0);
        controls_[t.id] = widget;
    }
    frameList_ = static_cast<FrameListView*>(controls_[frameList]);
    flagList_ = static_cast<QListWidget*>(controls_[flagList]);
    scrollBar_ = static_cast<QScrollBar*>(controls_[scrollBar]);

    QPalette warning = palette();
    warning.setColor(QPalette::WindowText, QColor(160, 0, 0));
    for (std::size_t line = 0; line < std::size(kReasonLines); ++line) {
        auto* label = new QLabel(this);
        label->setObjectName(QString("reason%1").arg(line));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setPalette(warning);
        reasonLabels_.push_back(label);
    }

    // A placeholder range; layOut sets the real maximum from the pane's height.
    scrollBar_->setRange(0, 5);
    scrollBar_->setPageStep(1);
    scrollBar_->setSingleStep(1);
    scrollBar_->setValue(0);
    for (const char* text : kFlagTexts)
        flagList_->addItem(QString::fromUtf8(text));
    flagList_->setCurrentRow(0);
    // Each box starts with the table's text as its last accepted text, for endTyping to restore.
    for (const auto& t : kPaneControls)
        if (t.kind == PaneControlKind::edit)
            acceptedTexts_[t.id] = QString::fromUtf8(t.text);
    values_.frameWidth = values_.frameHeight = 32; // as the boxes start

    // layOut shifts the controls by the new position.
    QObject::connect(scrollBar_, &QScrollBar::valueChanged, this, [this] { layOut(); });
    // Selection, not the current row: a list that gets the focus makes its
    // first entry current without anyone choosing it.
    QObject::connect(frameList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this] { frameSelected(selectedFrame()); });
    // A flag change is reported at once. While filling_ the handler does nothing, so showing a
    // file's flag is no edit.
    QObject::connect(flagList_, &QListWidget::itemSelectionChanged, this, [this] {
        if (filling_)
            return;
        if (const int flag = selectedFlag(); flag >= 0)
            values_.flag = std::uint32_t(flag);
        edited(Edit::flag, flagList);
    });
    // The loop stops at the entry with a null rule. boxTable's array is a function-local static,
    // so the references to its entries captured in these lambdas stay valid.
    for (const Box* b = boxTable(); b->rule != nullptr; ++b) {
        const Box& info = *b;
        QLineEdit* edit = box(info.id);
        auto* validator = new BoxValidator(
            *info.rule, [this, &info] { return texelsFor(info); }, edit);
        edit->setValidator(validator);
        // textChanged fires on every change, from code too, and keeps values_ in step. textEdited
        // fires only for typing, and then it also has boxChanged report the edit.
        QObject::connect(edit, &QLineEdit::textChanged, this,
                         [this, &info] { boxChanged(info, false); });
        QObject::connect(edit, &QLineEdit::textEdited, this,
                         [this, &info] { boxChanged(info, true); });
        QObject::connect(edit, &QLineEdit::inputRejected, this,
                         [this, &info, validator] { showRefusal(info, validator->refusal()); });
        // Every finished edit bumps typingCount_, as endTyping and showValues also do.
        QObject::connect(edit, &QLineEdit::editingFinished, this, [this] { ++typingCount_; });
    }
    QObject::connect(static_cast<QPushButton*>(controls_[addButton]), &QPushButton::clicked, this,
                     [this] { add(); });
    QObject::connect(static_cast<QPushButton*>(controls_[removeButton]), &QPushButton::clicked,
                     this, [this] { remove(); });
    QObject::connect(static_cast<QPushButton*>(controls_[alterButton]), &QPushButton::clicked, this,
                     [this] { alter(); });
    QObject::connect(static_cast<QPushButton*>(controls_[insertButton]), &QPushButton::clicked,
                     this, [this] { insert(); });
    if (mode_ == Mode::folder) {
        // Folder mode shows an image's frames but never changes them.
        for (Id id : {boxX, boxY, boxX2, boxY2, addButton, removeButton, alterButton, insertButton})
            controls_[id]->setEnabled(false);
    } else {
        frameModel_->setMovable(true);
    }
}

EditorPane::~EditorPane() = default;

// The two boxes of a row share a reason line, and the entry with a null rule ends the table.
const EditorPane::Box* EditorPane::boxTable() {
    static const Box table[] = {
        {EditorPane::boxX, &kCornerRules[0], 0},
        {EditorPane::boxY, &kCornerRules[1], 0},
        {EditorPane::boxX2, &kCornerRules[2], 1},
        {EditorPane::boxY2, &kCornerRules[3], 1},
        {EditorPane::idBox, &kIdRule, 2},
        {EditorPane::param0, &kParamRules[0], 3},
        {EditorPane::param1, &kParamRules[1], 3},
        {EditorPane::param2, &kParamRules[2], 4},
        {EditorPane::param3, &kParamRules[3], 4},
        {EditorPane::frameWidthBox, &kFrameWidthRule, 5},
        {EditorPane::frameHeightBox, &kFrameHeightRule, 5},
        {0, nullptr, 0},
    };
    return table;
}

// Linear search; returns null for an id with no rule, such as a button or label.
const EditorPane::Box* EditorPane::boxInfo(int id) const {
    for (const Box* b = boxTable(); b->rule != nullptr; ++b)
        if (b->id == id)
            return b;
    return nullptr;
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

// In a value box, FocusOut and Return or Enter call endTyping, which puts back the last accepted
// text when the current one is not a number.
bool EditorPane::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    const Box* info = edit != nullptr ? boxInfo(edit->objectName().mid(7).toInt()) : nullptr;
    if (info != nullptr && event->type() == QEvent::FocusOut)
        endTyping(*info);
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (key && edit != nullptr) {
        const auto& pressed = *static_cast<QKeyEvent*>(event);
        // Escape is swallowed, so the box never acts on it.
        if (event->type() == QEvent::KeyPress && pressed.key() == Qt::Key_Escape)
            return true;
        if (info != nullptr && event->type() == QEvent::KeyPress &&
            (pressed.key() == Qt::Key_Return || pressed.key() == Qt::Key_Enter))
            endTyping(*info);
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

// Re-entry guard: setRange can clamp the value, and the valueChanged that follows calls layOut
// again while this pass runs.
void EditorPane::layOut() {
    if (layingOut_)
        return;
    layingOut_ = true;
    const int height = this->height();
    const int maximum = paneScrollMaximum(height);
    // The range first: it may clamp the position the controls are placed by.
    scrollBar_->setRange(0, maximum);
    // Controls move up by kPaneScrollStep pixels for each scroll step.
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
        // Single-file mode may give a control its own width.
        const int width =
            mode_ == Mode::singleFile && t.singleFileWidth > 0 ? t.singleFileWidth : t.width;
        widget->setGeometry(t.x, t.y - shift, width, t.height);
    }
    for (std::size_t line = 0; line < reasonLabels_.size(); ++line) {
        const ReasonLine& r = kReasonLines[line];
        reasonLabels_[line]->setGeometry(r.x, r.y - shift, r.width, r.height);
    }
    // Keeps the bar above controls that scroll under it.
    scrollBar_->raise();
    layingOut_ = false;
}

std::vector<std::string> EditorPane::entries() const {
    return frameModel_->texts();
}

int EditorPane::selectedFrame() const {
    return frameList_->selectedRow();
}

int EditorPane::selectedFlag() const {
    return selectedRow(flagList_);
}

// Ignored while filling and for rows outside the model. Puts the frame's left, bottom, right and
// top into boxX, boxY, boxX2 and boxY2.
void EditorPane::frameSelected(int row) {
    if (filling_ || row < 0 || row >= frameModel_->count())
        return;
    char text[32];
    std::snprintf(text, sizeof text, "Frame #: %d", row);
    static_cast<QLabel*>(controls_[frameLabel])->setText(text);
    // Texels (or four digits off the texel edges) shown; the boxes keep the
    // frame's own numbers until something else is typed into them.
    const Frame& f = frameModel_->frame(row);
    showCorner(boxX, f.left);
    showCorner(boxY, f.bottom);
    showCorner(boxX2, f.right);
    showCorner(boxY2, f.top);
}

// A rule with no axis gets 0, which makes checkBoxText skip the image range.
std::uint32_t EditorPane::texelsFor(const Box& info) const {
    switch (info.rule->axis) {
    case TexelAxis::width:
        return texelWidth_;
    case TexelAxis::height:
        return texelHeight_;
    case TexelAxis::none:
        break;
    }
    return 0;
}

// The box shows cornerText of the value while corners_ keeps the value itself: 0.5 shows as "32"
// at 64 texels.
void EditorPane::showCorner(int id, double value) {
    const Box* info = boxInfo(id);
    showNumber(id, value, cornerText(value, info != nullptr ? texelsFor(*info) : 0));
}

// At 128 texels the same 0.5 corner shows "64".
void EditorPane::setTexelSize(std::uint32_t width, std::uint32_t height) {
    texelWidth_ = width;
    texelHeight_ = height;
    frameModel_->setTexelSize(width, height);
    // The corners keep their numbers and show them in the new texels.
    for (int i = 0; i < 4; ++i)
        showCorner(kCornerBoxes[i], corners_[i]);
}

// The only path by which edits reach the owner, and nothing goes out while filling_.
void EditorPane::edited(Edit what, int control) {
    if (!filling_ && onEdited)
        onEdited(what, control);
}

// For example, if x is refused as too large and y is then cleared, the shared line keeps showing
// x's reason. An empty reason clears only the box's own entry.
void EditorPane::showRefusal(const Box& info, const std::string& reason) {
    refusals_[info.id] = reason;
    // The line shows this refusal, or with none the one of the other box of
    // its row that still has one.
    QString shown = QString::fromStdString(reason);
    for (const Box* b = boxTable(); b->rule != nullptr && shown.isEmpty(); ++b)
        if (b->reasonLine == info.reasonLine)
            shown = QString::fromStdString(refusals_[b->id]);
    QLabel* label = reasonLabels_[std::size_t(info.reasonLine)];
    label->setText(shown);
    label->setToolTip(shown);
}

QString EditorPane::refusal(int id) const {
    const auto found = refusals_.find(id);
    return found == refusals_.end() ? QString() : QString::fromStdString(found->second);
}

// Refused or unfinished text leaves values_ and corners_ as they were and only shows the reason.
// Corner boxes never report an edit; their numbers wait for Add, Insert or Alter.
void EditorPane::boxChanged(const Box& info, bool byPerson) {
    QLineEdit* edit = box(info.id);
    const BoxCheck check = checkBoxText(*info.rule, edit->text().toStdString(), texelsFor(info));
    if (check.verdict != BoxVerdict::accepted) {
        showRefusal(info, check.reason);
        return;
    }
    showRefusal(info, {});
    acceptedTexts_[info.id] = edit->text();
    if (info.id == idBox)
        values_.id = std::int32_t(check.integer);
    else if (info.id == frameWidthBox)
        values_.frameWidth = std::uint32_t(check.integer);
    else if (info.id == frameHeightBox)
        values_.frameHeight = std::uint32_t(check.integer);
    for (int i = 0; i < 4; ++i) {
        if (info.id == kParamBoxes[i])
            values_.params[i] = std::int32_t(check.integer);
        if (info.id == kCornerBoxes[i]) {
            corners_[i] = check.coordinate;
            showCornerTip(info);
        }
    }
    // Typed: the owner records the values when they differ from what it saw.
    if (byPerson && info.rule->kind == BoxKind::integer) {
        // Id, then frame width or height; any other integer box is one of the four parameters.
        const Edit what = info.id == idBox ? Edit::id
                          : info.id == frameWidthBox || info.id == frameHeightBox
                              ? Edit::frameSize
                              : Edit::parameters;
        edited(what, info.id);
    }
}

// Runs on focus loss and on Enter or Return.
void EditorPane::endTyping(const Box& info) {
    QLineEdit* edit = box(info.id);
    if (checkBoxText(*info.rule, edit->text().toStdString(), texelsFor(info)).verdict ==
        BoxVerdict::accepted)
        return;
    // Not a number yet: the box shows its value again (the reason stays).
    const std::string reason = refusals_[info.id];
    {
        // Blocked so boxChanged does not run and clear the refusal just saved.
        const QSignalBlocker block(edit);
        edit->setText(acceptedTexts_[info.id]);
    }
    showRefusal(info, reason);
    ++typingCount_;
}

// Blocked so the shown text, which may be rounded, is not parsed back over the exact value kept in
// corners_.
void EditorPane::showNumber(int id, double value, const std::string& text) {
    QLineEdit* edit = box(id);
    {
        const QSignalBlocker block(edit);
        edit->setText(QString::fromStdString(text));
    }
    acceptedTexts_[id] = edit->text();
    for (int i = 0; i < 4; ++i)
        if (id == kCornerBoxes[i])
            corners_[i] = value;
    if (const Box* info = boxInfo(id)) {
        showRefusal(*info, {});
        showCornerTip(*info);
    }
}

// Only the four corner boxes get a tip; the loop finds which index this box is.
void EditorPane::showCornerTip(const Box& info) {
    for (int i = 0; i < 4; ++i) {
        if (info.id != kCornerBoxes[i])
            continue;
        // The fraction kept, exactly, and where it lies in texels.
        const std::uint32_t texels = texelsFor(info);
        QString tip =
            QString("texture coordinate %1").arg(QString::fromStdString(formatExact(corners_[i])));
        if (texels > 0)
            tip += QString(" (%1 of %2 texels)")
                       .arg(QString::fromStdString(texelText(corners_[i], texels)))
                       .arg(texels);
        box(info.id)->setToolTip(tip);
    }
}

// Returns false for an id that is no edit. An edit with no rule takes the text unchecked. A
// refused text leaves the box's old text in place and shows the reason.
bool EditorPane::setBoxText(int id, const std::string& text) {
    const Box* info = boxInfo(id);
    QLineEdit* edit = box(id);
    if (edit == nullptr)
        return false;
    if (info != nullptr) {
        const BoxCheck check = checkBoxText(*info->rule, text, texelsFor(*info));
        if (check.verdict != BoxVerdict::accepted) {
            showRefusal(*info, check.reason);
            return false;
        }
    }
    edit->setText(QString::fromStdString(text)); // the number follows (textChanged)
    return true;
}

// Returns 0 for any id that is not a corner.
double EditorPane::corner(int id) const {
    for (int i = 0; i < 4; ++i)
        if (id == kCornerBoxes[i])
            return corners_[i];
    return 0.0;
}

void EditorPane::setValuesEnabled(bool enabled) {
    for (Id id : {frameList, idBox, flagList, param0, param1, param2, param3, frameWidthBox,
                  frameHeightBox})
        controls_[id]->setEnabled(enabled);
    // The corners make frames, which only single-file mode does.
    for (Id id : {boxX, boxY, boxX2, boxY2})
        controls_[id]->setEnabled(enabled && mode_ == Mode::singleFile);
}

// Each showNumber clears that box's refusal and records its text as accepted.
void EditorPane::showValueTexts() {
    showNumber(idBox, values_.id, std::to_string(values_.id));
    // A flag outside the list (from a damaged file) selects nothing and
    // stays as it is.
    selectRow(flagList_, values_.flag < kFlagCount ? int(values_.flag) : -1);
    for (int i = 0; i < 4; ++i)
        showNumber(kParamBoxes[i], values_.params[i], std::to_string(values_.params[i]));
    showNumber(frameWidthBox, values_.frameWidth, std::to_string(values_.frameWidth));
    showNumber(frameHeightBox, values_.frameHeight, std::to_string(values_.frameHeight));
}

// Values only; the frame list and the corners stay as they are.
void EditorPane::showValues(const ImageValues& values) {
    filling_ = true;
    ++typingCount_;
    values_ = values;
    showValueTexts();
    filling_ = false;
}

// Labels and boxes go back to their table texts, and the pane stays disabled until showImage.
void EditorPane::showNoImage() {
    filling_ = true;
    for (const auto& t : kPaneControls) {
        if (auto* label = qobject_cast<QLabel*>(controls_[t.id]))
            label->setText(QString::fromUtf8(t.text));
        else if (t.kind == PaneControlKind::edit)
            setBoxText(t.id, t.text);
    }
    frameModel_->reset({});
    selectRow(flagList_, -1);
    setValuesEnabled(false);
    filling_ = false;
}

// The texel size is set before the values are shown, so the corner boxes show their numbers in
// this image's texels.
void EditorPane::showImage(const Image& image) {
    filling_ = true;
    setValuesEnabled(true);
    static_cast<QLabel*>(controls_[imageName])->setText(QString::fromUtf8(image.name));
    char text[48];
    std::snprintf(text, sizeof text, "# of frames: %u", image.frameCount);
    static_cast<QLabel*>(controls_[frameLabel])->setText(text);
    frameModel_->reset(framesOf(image));
    setTexelSize(image.pixelWidth, image.pixelHeight);
    values_ = ImageValues::of(image);
    showValueTexts();
    filling_ = false;
}

// Writes values_ into image only when some field differs, and tells the caller whether it did.
bool EditorPane::commitEditor(Image& image) const {
    if (ImageValues::of(image) == values_)
        return false;
    values_.applyTo(image);
    return true;
}

// Unlike showImage, this leaves the name label and the enabled state alone. The corners get their
// table texts through setBoxText, so boxChanged stores them, and setTexelSize then shows them in
// this image's texels.
void EditorPane::fillFromImage(const Image& image) {
    filling_ = true;
    // Nothing of the previous image's frames stays: the selected frame's
    // number and its corners go back to their initial texts.
    for (const auto& t : kPaneControls)
        if (t.id == frameLabel)
            static_cast<QLabel*>(controls_[t.id])->setText(QString::fromUtf8(t.text));
        else if (t.id == boxX || t.id == boxY || t.id == boxX2 || t.id == boxY2)
            setBoxText(t.id, t.text);
    setTexelSize(image.pixelWidth, image.pixelHeight);
    values_ = ImageValues::of(image);
    showValueTexts();
    frameModel_->reset(framesOf(image));
    filling_ = false;
}

// Each corner text is only checked, against the current texel counts; the frame itself comes from
// corners_, the exact values, not from a new parse.
bool EditorPane::cornerFrame(Frame& frame) {
    for (int i = 0; i < 4; ++i) {
        const Box& info = *boxInfo(kCornerBoxes[i]);
        const BoxCheck check =
            checkBoxText(*info.rule, box(info.id)->text().toStdString(), texelsFor(info));
        if (check.verdict != BoxVerdict::accepted) {
            // A number shown from the file may lie outside the image.
            if (!check.reason.empty())
                showRefusal(info, check.reason);
            return false;
        }
    }
    // In kCornerBoxes order, x, y, x2 and y2 become left, bottom, right and top.
    frame.left = corners_[0];
    frame.bottom = corners_[1];
    frame.right = corners_[2];
    frame.top = corners_[3];
    return true;
}

// A verdict with an empty text sends nothing to onRefused.
void EditorPane::refuseEntry(int verdict) {
    const std::string why = entryRefusalText(EntryVerdict(verdict));
    if (!why.empty() && onRefused)
        onRefused(why);
}

// Single-file mode only. Passing true tells checkNewFrame the frame is appended, as Alter also
// says when nothing is selected.
bool EditorPane::newFrame(Frame& frame) {
    if (mode_ != Mode::singleFile || !cornerFrame(frame))
        return false;
    const EntryVerdict verdict = checkNewFrame(frameModel_->frames(), frame, true);
    if (verdict != EntryVerdict::accepted) {
        refuseEntry(int(verdict));
        return false;
    }
    return true;
}

// Appends at the end of the list.
void EditorPane::add() {
    Frame frame;
    if (newFrame(frame))
        frameModel_->insertFrames(frameModel_->count(), {frame}, "Add");
}

void EditorPane::insert() {
    Frame frame;
    if (!newFrame(frame))
        return;
    // With nothing selected, the new frame is appended.
    const int row = selectedFrame();
    const int before = row < 0 ? frameModel_->count() : row;
    frameModel_->insertFrames(before, {frame}, "Insert");
    if (row >= 0)
        frameList_->setCurrentRow(row + 1); // the frame it went before
}

void EditorPane::duplicate() {
    if (mode_ != Mode::singleFile)
        return;
    const int row = selectedFrame();
    if (row < 0)
        return;
    // Checks the frame limit itself, since it copies a frame rather than going through newFrame.
    if (frameModel_->count() >= int(kMaxFrames)) {
        refuseEntry(int(EntryVerdict::listFull));
        return;
    }
    const Frame copy = frameModel_->frame(row);
    frameModel_->insertFrames(row + 1, {copy}, "Duplicate Frame");
    frameList_->setCurrentRow(row + 1);
}

void EditorPane::remove() {
    if (mode_ != Mode::singleFile)
        return;
    const int row = selectedFrame();
    if (row < 0)
        return;
    // Afterwards no row is current.
    frameModel_->removeFrames(row, 1, "Remove");
    frameList_->setCurrentRow(-1);
}

void EditorPane::alter() {
    if (mode_ != Mode::singleFile)
        return;
    Frame replacement;
    if (!cornerFrame(replacement))
        return;
    const int row = selectedFrame();
    // With no entry selected Alter appends, so it meets the same limit as Add.
    const EntryVerdict verdict = checkNewFrame(frameModel_->frames(), replacement, row < 0);
    if (verdict != EntryVerdict::accepted) {
        refuseEntry(int(verdict));
        return;
    }
    // The open image keeps its frame table until the next Add, Remove or
    // load (the model says so: a replaced row is a data change, not a row
    // inserted or removed).
    if (row < 0)
        frameModel_->insertFrames(frameModel_->count(), {replacement}, "Alter");
    else
        frameModel_->replaceFrame(row, replacement, "Alter");
}

// Pairs the model's frame texts with the current values.
EditorPane::Values EditorPane::values() const {
    return {entries(), values_};
}
