#include "image_handler_gui/handler_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStatusBar>
#include <QUndoStack>

#include <algorithm>
#include <cstdlib>

#include "foundation/utilities.h"
#include "foundation_gui/recovery_keeper.h"
#include "image_handler_gui/handler_recovery.h"
#include "foundation_gl/view_state.h"
#include "foundation_gui/main_loop.h"
#include "foundation_gui/message_boxes.h"
#include "image_handler_core/view_rules.h"
#include "resources/image_handler_menu.h"
#include "tolm_version/version.h"

using namespace image_handler_resources;

HandlerWindow::HandlerWindow(EditorPane::Mode mode, std::span<const MenuEntry> menu)
    : mode_(mode), title_(kHandlerTitle) {
    setWindowTitle(title_);
    client_ = new QWidget(this);
    client_->setObjectName("client");
    QPalette white = client_->palette();
    white.setColor(QPalette::Window, Qt::white);
    client_->setPalette(white);
    client_->setAutoFillBackground(true);
    setCentralWidget(client_);
    client_->installEventFilter(this);

    // The view first, then the pane: the pane overlaps the view's first
    // column, as the windows' rectangles say.
    tileView_ = new TileView(client_, kViewUnitsWide, kViewUnitsHigh, 1);
    GlViewWindow* view = tileView_->window();
    view->setObjectName("ViewWindowClass");
    view->setTitle("ViewWindowClass"); // found by name in end-to-end runs
    view->keyTarget = this;
    pane_ = new EditorPane(mode, client_);

    menu_ = buildMenuBar(*menuBar(), menu, [this](int id) { dispatch(id); });
    installAccelerators(*this, kEditAccelerators, [this](int id) { dispatch(id); });
    undoStack_ = new QUndoStack(this);
    // Every push, merge, undo, redo and clear moves (or re-announces) the
    // index; Save moves only the clean state.
    connect(undoStack_, &QUndoStack::indexChanged, this, [this] { historyChanged(); });
    connect(undoStack_, &QUndoStack::cleanChanged, this, [this] { historyChanged(); });
    showHistory();
    // The view starts with the 4:3 shape of its 640 x 480 units, a pixel a
    // unit, so that sprites show undistorted; the pane, lower than its
    // content, scrolls.
    resize(kPaneWidth + std::int32_t(kViewUnitsWide),
           std::int32_t(kViewUnitsHigh) + menuBar()->sizeHint().height());
    if (mode == EditorPane::Mode::folder) {
        // Folder mode has no use for New and the View commands.
        for (int id : {int(kCommandNew), int(kCommandCurrentSelection), int(kCommandStretch1),
                       int(kCommandStretch2), int(kCommandStretch4), int(kCommandStretchFill),
                       int(kCommandFullSprite), int(kCommandSnapToPixels)})
            if (QAction* action = menu_.action(id))
                action->setEnabled(false);
    }

    tileView_->onPress = [this](QMouseEvent& event, QPoint) {
        // A press in the view takes the keys from the pane's controls (a text
        // box keeps its Escape and arrows): they go to the window again, also
        // when it is activated anew after a dialog.
        setFocus(Qt::MouseFocusReason);
        if (program_ != nullptr)
            program_->mousePressed(event);
    };
    tileView_->onMove = [this](QMouseEvent& event, QPoint) {
        if (program_ != nullptr)
            program_->mouseMoved(event);
    };
    tileView_->onRelease = [this](QMouseEvent& event, QPoint) {
        if (program_ != nullptr)
            program_->mouseReleased(event);
    };
    view->onWheel = [this](QWheelEvent& event) {
        if (program_ != nullptr)
            program_->wheelTurned(event);
    };
    // The keys go to the window when it comes up, also where no control of
    // the pane takes them (folder mode before a cell is picked): a menu
    // opened from the keyboard gives them back to it, and Escape closes.
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::OtherFocusReason);
    layOut();
}

// The view deletes its textures with its context current as it goes.
HandlerWindow::~HandlerWindow() = default;

void HandlerWindow::setProgram(HandlerProgram* program) {
    program_ = program;
    showUnsavedState();
    view().requestPass(); // the view shows the values of the step now
}

void HandlerWindow::setTitle(const QString& title) {
    title_ = title;
    showUnsavedState();
}

void HandlerWindow::showUnsavedState() {
    const bool unsaved = program_ != nullptr && program_->hasUnsavedEdits();
    setWindowTitle(unsaved ? title_ + " *" : title_);
}

namespace {
// "&Undo Add\tCtrl+Z" from "&Undo\tCtrl+Z" and the step's name (its '&'
// shown as itself).
QString namedItem(const char* text, const QString& step) {
    if (step.isEmpty())
        return text;
    QString named = text;
    const qsizetype tab = named.indexOf('\t');
    QString shown = step;
    shown.replace("&", "&&");
    named.insert(tab < 0 ? named.size() : tab, " " + shown);
    return named;
}
} // namespace

void HandlerWindow::historyChanged() {
    showHistory();
    // What is unsaved may have changed: the snapshot follows.
    if (recovery_ != nullptr && !closed_)
        recovery_->changed();
}

void HandlerWindow::keepRecovery(const ContentRoot& root, const std::string& program) {
    recoveryProgram_ = program;
    recovery_ = new RecoveryKeeper(root, program, maxHandlerSnapshotBytes(), this);
    recovery_->unsavedWork = [this] { return program_ != nullptr && program_->hasUnsavedEdits(); };
    recovery_->capture = [this] {
        auto snapshot = std::make_shared<HandlerSnapshot>();
        if (program_ != nullptr)
            program_->takeSnapshot(*snapshot);
        return std::function<std::vector<std::uint8_t>()>(
            [snapshot, program = recoveryProgram_] {
                return encodeHandlerSnapshot(program, *snapshot);
            });
    };
    recovery_->problemChanged = [this](const QString& problem) {
        // Shown until writing works again.
        if (problem.isEmpty()) {
            statusBar()->clearMessage();
            statusBar()->hide();
        } else {
            statusBar()->showMessage(problem);
            statusBar()->show();
        }
    };
}

bool HandlerWindow::offerRecovery() {
    if (recovery_ == nullptr || program_ == nullptr)
        return false;
    return recovery_->offer(
        this,
        [this](const RecoveryOffer& offer, QString& question) {
            HandlerSnapshot snapshot;
            const Result decoded = decodeHandlerSnapshot(recoveryProgram_, offer.record, snapshot);
            if (decoded)
                question = program_->restoreQuestion(snapshot, offer);
            return decoded;
        },
        [this](const RecoveryOffer& offer) {
            HandlerSnapshot snapshot;
            if (decodeHandlerSnapshot(recoveryProgram_, offer.record, snapshot)) // decoded a moment ago
                program_->restoreSnapshot(snapshot, offer);
            recovery_->changed();
        });
}

void HandlerWindow::showHistory() {
    if (QAction* undo = menu_.action(kCommandUndo)) {
        undo->setEnabled(undoStack_->canUndo());
        undo->setText(namedItem(kUndoText, undoStack_->canUndo() ? undoStack_->undoText() : ""));
    }
    if (QAction* redo = menu_.action(kCommandRedo)) {
        redo->setEnabled(undoStack_->canRedo());
        redo->setText(namedItem(kRedoText, undoStack_->canRedo() ? undoStack_->redoText() : ""));
    }
    showUnsavedState();
}

bool HandlerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize)
        layOut();
    return QMainWindow::eventFilter(watched, event);
}

void HandlerWindow::layOut() {
    // A notice takes its height off the top; the pane and the view share
    // the rest as always.
    const int bar = noticeShown() ? noticeBar_->sizeHint().height() : 0;
    if (bar > 0)
        noticeBar_->setGeometry(0, 0, client_->width(), bar);
    const int height = std::max(0, client_->height() - bar);
    const WindowRect pane = paneRect(height);
    const WindowRect view = viewRect(client_->width(), height);
    pane_->setGeometry(pane.x, pane.y + bar, pane.width, pane.height);
    tileView_->container()->setGeometry(view.x, view.y + bar, view.width, view.height);
}

void HandlerWindow::showNotice(const QString& text, const QStringList& buttons,
                               std::function<void(int)> chosen) {
    if (noticeBar_ == nullptr) {
        noticeBar_ = new QFrame(client_);
        noticeBar_->setObjectName("notice");
        noticeBar_->setAutoFillBackground(true);
        QPalette light = noticeBar_->palette();
        light.setColor(QPalette::Window, QColor(255, 244, 200));
        noticeBar_->setPalette(light);
        auto* row = new QHBoxLayout(noticeBar_);
        row->setContentsMargins(8, 4, 8, 4);
        noticeLabel_ = new QLabel(noticeBar_);
        row->addWidget(noticeLabel_, 1);
    }
    // Later: a button's own click may bring the next notice.
    for (QPushButton* old : noticeButtons()) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    noticeLabel_->setText(text);
    noticeChosen_ = std::move(chosen);
    auto* row = static_cast<QHBoxLayout*>(noticeBar_->layout());
    for (int i = 0; i < buttons.size(); ++i) {
        auto* button = new QPushButton(buttons[i], noticeBar_);
        row->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, i] {
            // Hidden first: what the choice does may show another notice.
            std::function<void(int)> choice = std::move(noticeChosen_);
            hideNotice();
            if (choice)
                choice(i);
        });
    }
    noticeBar_->show();
    layOut();
}

void HandlerWindow::hideNotice() {
    if (noticeBar_ == nullptr || noticeBar_->isHidden())
        return;
    noticeBar_->hide();
    noticeChosen_ = nullptr;
    layOut();
}

bool HandlerWindow::noticeShown() const {
    return noticeBar_ != nullptr && !noticeBar_->isHidden();
}

QString HandlerWindow::noticeText() const {
    return noticeShown() ? noticeLabel_->text() : QString();
}

QList<QPushButton*> HandlerWindow::noticeButtons() const {
    if (noticeBar_ == nullptr)
        return {};
    return noticeBar_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
}

void HandlerWindow::runPass() {
    if (!running_) {
        view().passDrawn();
        return;
    }
    const std::int64_t tick = g_clock.read();
    tileView_->runPass([&] {
        std::int64_t next = kNoFrameChange;
        drawViewPass(
            [&] {
                if (program_ != nullptr)
                    next = program_->drawContent(tick);
            },
            [this] {
                if (program_ != nullptr)
                    program_->drawOutlines();
            });
        return next;
    });
}

void HandlerWindow::runLoop() {
    PassScheduler scheduler([this] { return std::vector<GlViewWindow*>{&view()}; });
    scheduler.run(running_, [this] {
        // Hidden or minimised: nothing to draw; being shown asks again.
        if (view().isShowing())
            runPass();
        else
            view().passDrawn();
    });
}

bool HandlerWindow::settleUnsavedEdits() {
    if (program_ == nullptr || !program_->hasUnsavedEdits())
        return true;
    switch (askSaveChanges(this, program_->unsavedQuestion())) {
    case SaveChangesAnswer::save:
        return program_->saveEdits();
    case SaveChangesAnswer::discard:
        return true;
    case SaveChangesAnswer::cancel:
        // The work stays unsaved: kept now, not in a few seconds.
        if (recovery_ != nullptr)
            recovery_->writeNow();
        return false;
    }
    return false;
}

void HandlerWindow::dispatch(int id) {
    switch (id) {
    case kCommandQuit:
        close();
        return;
    case kCommandAbout:
        showMessage(this, QString(kHandlerTitle) +
                              (mode_ == EditorPane::Mode::folder
                                   ? "\nEdits the images of one image folder."
                                   : "\nCuts animation frames out of one image file.") +
                              "\nVersion " + QString::fromStdString(toolsetVersionText()));
        return;
    case kCommandNew:
        return;
    default:
        if (program_ != nullptr)
            program_->command(id);
        return;
    }
}

void HandlerWindow::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    if (!settleUnsavedEdits()) {
        event->ignore();
        return;
    }
    closed_ = true;
    running_ = false;
    if (recovery_ != nullptr)
        recovery_->retire(); // a clean close leaves nothing to recover
    if (program_ != nullptr) {
        view().makeCurrent();
        program_->shutDown();
    }
    event->accept();
}

void HandlerWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (program_ != nullptr && program_->keyPressed(event->key()))
        return;
    QMainWindow::keyPressEvent(event);
}

void prepareHandlerProcess() {
    // The view is redrawn about sixty times a second. With the software
    // rasteriser (no GPU), handing each frame to worker threads costs more
    // than it saves on a view this size: one thread draws the idle window
    // with about a quarter less CPU. Ignored by hardware drivers; a value
    // set by the user wins.
    ::setenv("LP_NUM_THREADS", "1", 0);
}

void prepareHandlerApplication() {
    QApplication::setApplicationName(kHandlerTitle);
}

void reportViewProblems(HandlerWindow& window) {
    if (!window.view().hasContext())
        showErrorMessage(&window, "Could not ini view mode");
}
