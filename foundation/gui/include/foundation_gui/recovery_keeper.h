#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation_recovery/recovery_store.h"

class ContentRoot;
class QThreadPool;
class QTimer;
class QWidget;

// Keeps a window program's unsaved work in a recovery snapshot (a
// RecoveryStore of its own): written on a worker thread a few seconds after
// the last edit while work is unsaved, removed once nothing unsaved remains,
// offered at the next start when the program did not end cleanly. The
// program says what is unsaved and what a snapshot holds; this part does the
// timing, the files and the questions.
class RecoveryKeeper : public QObject {
public:
    // Snapshots of program below root (which outlives the keeper); a
    // snapshot file larger than maxSnapshotBytes is not read back.
    RecoveryKeeper(const ContentRoot& root, const std::string& program,
                   std::size_t maxSnapshotBytes, QObject* parent);
    // Waits for the worker; the files stay as they are.
    ~RecoveryKeeper() override;

    // Set by the program before the first change().
    // Whether anything is unsaved now.
    std::function<bool()> unsavedWork;
    // True while an edit is under way (a stroke): the snapshot waits for its end.
    std::function<bool()> busy;
    // Takes what the snapshot is to hold, now, between two edits; the
    // function it returns makes the file's bytes on the worker thread.
    std::function<std::function<std::vector<std::uint8_t>()>()> capture;
    // The work cannot be protected (the text says why), or, with an empty
    // text, can be again. Called once per cause.
    std::function<void(const QString&)> problemChanged;

    // What is unsaved may have changed (an edit, a save, a load): with work
    // unsaved, a snapshot follows delay() ms after the last such call;
    // with nothing unsaved, the snapshot is removed.
    void changed();
    // After a question that was cancelled: with work unsaved, the snapshot is
    // written at once.
    void writeNow();
    // The program ends with its work saved or given up: its snapshot and its
    // owner file are removed, and nothing is written after.
    void retire();

    // The file the program has open (an engine name; empty for none), for
    // other instances to see.
    void setDocument(const std::string& engineName);
    // The other running instances of the program with that file open.
    std::vector<RecoveryOwner> othersWith(const std::string& engineName) const;

    // At start, for each snapshot left by an instance that no longer runs,
    // in order, until one is restored: a damaged one is reported once with
    // "Delete" and "Keep" (kept: not asked about again until the file
    // changes); any other is described by describe (its question text, or a
    // failure: damaged after all) and offered with Restore (taken over, then
    // handed to restore), Discard (removed) and Later (left). True when one
    // was restored.
    using Describe = std::function<Result(const RecoveryOffer&, QString& question)>;
    using Restore = std::function<void(const RecoveryOffer&)>;
    bool offer(QWidget* parent, const Describe& describe, const Restore& restore);

    void setDelay(int milliseconds);
    int delay() const { return delay_; }
    // Blocks until every write and removal handed to the worker is done.
    void waitForWrites();
    // The problem shown now (empty: none).
    const QString& problem() const { return problem_; }
    // This instance's snapshot file in recovery/.
    std::string snapshotFileName() const { return store_.snapshotFileName(); }
    const RecoveryStore& store() const { return store_; }

private:
    void timerRanDown();
    void writeSnapshot();
    void removeSnapshot();
    void written(const Result& result, std::uint64_t job);
    void showProblem(const QString& text);

    const ContentRoot& root_;
    RecoveryStore store_;
    std::size_t maxSnapshotBytes_;
    QTimer* timer_ = nullptr;
    int delay_ = 3000;
    QElapsedTimer lastChange_;
    std::unique_ptr<QThreadPool> worker_; // one thread: the store's calls in order
    bool snapshotOnDisk_ = false;         // a snapshot of ours may be in recovery/
    bool retired_ = false;
    bool announced_ = false; // an owner file naming a document was asked for
    std::uint64_t job_ = 0; // the last write or removal handed to the worker
    QString problem_;
};
