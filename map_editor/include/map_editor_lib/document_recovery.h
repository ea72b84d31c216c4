#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation_gui/notifier.h"
#include "foundation_recovery/recovery_store.h"

class MapDocument;
class QWidget;
class RecoveryKeeper;
struct RestorePlan;

// The map document's recovery part (recovery.h: what a snapshot holds;
// recovery_keeper.h: when it is written): while the map or the script has
// unsaved changes, a snapshot is written a few seconds after the last
// change (not while an edit is open), on a worker thread, and at once after
// a question was cancelled; it is removed once nothing unsaved remains
// (saved, or given up and replaced) and by a clean quit. A snapshot that
// cannot be written is announced (problemChanged) until writing works again.
//
// It keeps the bases: what the map file and the script source held when
// the edits began (loaded or last saved; none while they have no name), so
// that a restore knows whether the files on disk are still those.
class DocumentRecovery {
public:
    // The snapshots of document, whose root they go below; the keeper is a
    // child of document.
    explicit DocumentRecovery(MapDocument& document);

    const RecoveryKeeper& keeper() const { return *keeper_; }

    // What is unsaved may have changed: the countdown restarts, or the
    // snapshot goes when nothing is unsaved. Nothing after retire.
    void changed();
    // A question or file dialog was cancelled: with work unsaved, the
    // snapshot is written at once. Nothing after retire.
    void writeNow();
    // A clean quit: the snapshot and the owner file go; nothing is written
    // after.
    void retire();
    bool retired() const { return retired_; }

    void setMapBase(std::optional<RecoveryBase> base) { mapBase_ = std::move(base); }
    void setScriptBase(std::optional<RecoveryBase> base) { scriptBase_ = std::move(base); }
    // The base of the script source tesf/<name up to its dot>.txt as it is
    // now (none when it cannot be read).
    std::optional<RecoveryBase> scriptSourceBase(const std::string& scriptName) const;

    // The map now open (a bare name in temf, or empty) is announced to other
    // editors; the other running editors that have it open too.
    std::vector<RecoveryOwner> mapOpened(const std::string& name);

    // At start: asks about each snapshot left by an editor that no longer
    // runs (Restore, Discard, Later; a damaged one Delete or Keep), parented
    // to parent; restore gets the plan of the one restored. True when one was.
    bool offer(QWidget* parent, const std::function<void(const RestorePlan&)>& restore);

    // Milliseconds from the last change to the snapshot (3000 unless set).
    void setDelay(int milliseconds);
    // Blocks until every snapshot handed to the worker is written or removed.
    void waitForWrites();

    // Why unsaved work is not protected now; empty once it is again.
    Notifier<const QString&> problemChanged;

private:
    MapDocument& document_;
    RecoveryKeeper* keeper_;
    std::optional<RecoveryBase> mapBase_;
    std::optional<RecoveryBase> scriptBase_;
    bool retired_ = false;
};
