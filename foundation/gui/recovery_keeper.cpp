#include "foundation_gui/recovery_keeper.h"

#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>

#include "foundation/content_root.h"
#include "foundation/utilities.h"
#include "foundation_gui/message_boxes.h"

RecoveryKeeper::RecoveryKeeper(const ContentRoot& root, const std::string& program,
                               std::size_t maxSnapshotBytes, QObject* parent)
    : QObject(parent), root_(root), store_(root, program, maxSnapshotBytes),
      maxSnapshotBytes_(maxSnapshotBytes) {
    timer_ = new QTimer(this);
    timer_->setObjectName("snapshotTimer");
    timer_->setSingleShot(true);
    timer_->setInterval(delay_);
    connect(timer_, &QTimer::timeout, this, [this] { timerRanDown(); });
    worker_ = std::make_unique<QThreadPool>();
    worker_->setMaxThreadCount(1);
}

RecoveryKeeper::~RecoveryKeeper() {
    timer_->stop();
    waitForWrites();
}

void RecoveryKeeper::setDelay(int milliseconds) {
    delay_ = milliseconds;
    timer_->setInterval(milliseconds);
}

void RecoveryKeeper::waitForWrites() {
    worker_->waitForDone();
}

void RecoveryKeeper::changed() {
    if (retired_)
        return;
    if (!unsavedWork()) {
        timer_->stop();
        removeSnapshot();
        return;
    }
    // From the last change on. Changes come one an edit: each only notes its
    // time, and the countdown, once running, waits out what is left of the
    // delay when it runs down (restarting a timer per edit costs more than a
    // stroke's own step).
    lastChange_.start();
    if (!timer_->isActive())
        timer_->start(delay_);
}

void RecoveryKeeper::writeNow() {
    if (retired_ || !unsavedWork())
        return;
    timer_->stop();
    writeSnapshot();
}

void RecoveryKeeper::timerRanDown() {
    if (retired_)
        return;
    if (lastChange_.isValid()) {
        const qint64 left = delay_ - lastChange_.elapsed();
        if (left > 0) { // changed since the countdown started
            timer_->start(static_cast<int>(left));
            return;
        }
    }
    if (busy && busy()) {
        timer_->start(delay_); // never half an edit
        return;
    }
    if (!unsavedWork()) {
        removeSnapshot();
        return;
    }
    writeSnapshot();
}

void RecoveryKeeper::writeSnapshot() {
    // What the snapshot holds is taken here, between two edits; making its
    // bytes and writing them are the worker's.
    std::function<std::vector<std::uint8_t>()> encode = capture();
    snapshotOnDisk_ = true;
    const std::uint64_t job = ++job_;
    worker_->start([this, encode = std::move(encode), job] {
        const Result result = store_.write(encode());
        QMetaObject::invokeMethod(
            this, [this, result, job] { written(result, job); }, Qt::QueuedConnection);
    });
}

void RecoveryKeeper::removeSnapshot() {
    ++job_; // a write still under way reports nothing any more
    showProblem(QString());
    if (!snapshotOnDisk_)
        return;
    snapshotOnDisk_ = false;
    worker_->start([this] { store_.remove(); });
}

void RecoveryKeeper::written(const Result& result, std::uint64_t job) {
    if (job != job_ || retired_)
        return; // overtaken by a later write or removal
    if (result) {
        showProblem(QString());
        return;
    }
    const QString text =
        QString("Unsaved work is not protected: its recovery snapshot cannot be written (%1).")
            .arg(shownName(result.reason()));
    if (text == problem_)
        return;
    DebugLog(root_, "Could not write the recovery snapshot recovery/%s: %s",
             store_.snapshotFileName().c_str(), result.reason().c_str());
    showProblem(text);
}

void RecoveryKeeper::showProblem(const QString& text) {
    if (text == problem_)
        return;
    problem_ = text;
    if (problemChanged)
        problemChanged(problem_);
}

void RecoveryKeeper::retire() {
    retired_ = true;
    timer_->stop();
    ++job_;
    worker_->start([this] { store_.retire(); });
    waitForWrites();
}

void RecoveryKeeper::setDocument(const std::string& engineName) {
    // No file open and none announced: nothing for others to know yet (the
    // owner file comes with the first snapshot).
    if (retired_ || (engineName.empty() && !announced_))
        return;
    announced_ = true;
    worker_->start([this, engineName] { store_.announce(engineName); });
}

std::vector<RecoveryOwner> RecoveryKeeper::othersWith(const std::string& engineName) const {
    return store_.othersWith(engineName);
}

bool RecoveryKeeper::offer(QWidget* parent, const Describe& describe, const Restore& restore) {
    waitForWrites(); // the store is this thread's until the end
    bool restored = false;
    for (const RecoveryOffer& offer : store_.offers(maxSnapshotBytes_)) {
        if (restored)
            break; // the others are offered at the next start
        const QString shownFile = "recovery/" + shownName(offer.fileName);
        QString question;
        Result usable = offer.read;
        if (usable)
            usable = describe(offer, question);
        if (!usable) {
            DebugLog(root_, "Could not read the recovery snapshot recovery/%s: %s",
                     offer.fileName.c_str(), usable.reason().c_str());
            QMessageBox box(QMessageBox::Warning, "Recovery",
                            QString("The recovery snapshot %1 cannot be restored: %2.")
                                .arg(shownFile, shownName(usable.reason())),
                            QMessageBox::NoButton, parent);
            QPushButton* remove = box.addButton("Delete", QMessageBox::DestructiveRole);
            QPushButton* keep = box.addButton("Keep", QMessageBox::RejectRole);
            box.setDefaultButton(keep);
            box.setEscapeButton(keep);
            box.exec();
            if (box.clickedButton() == remove)
                store_.discard(offer);
            else
                store_.keep(offer);
            continue;
        }
        QMessageBox box(QMessageBox::Question, "Recovery", question, QMessageBox::NoButton, parent);
        QPushButton* take = box.addButton("Restore", QMessageBox::AcceptRole);
        QPushButton* discard = box.addButton("Discard", QMessageBox::DestructiveRole);
        QPushButton* later = box.addButton("Later", QMessageBox::RejectRole);
        box.setDefaultButton(take);
        box.setEscapeButton(later);
        box.exec();
        if (box.clickedButton() == take) {
            if (const Result claimed = store_.claim(offer); !claimed) {
                showErrorMessage(parent, QString("The recovery snapshot %1 cannot be restored: %2.")
                                             .arg(shownFile, shownName(claimed.reason())));
                continue;
            }
            snapshotOnDisk_ = true; // ours now: replaced by the next snapshot, removed by a save
            restore(offer);
            restored = true;
        } else if (box.clickedButton() == discard) {
            store_.discard(offer);
        }
    }
    return restored;
}
