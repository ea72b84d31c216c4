/*
 * Links a map document to a RecoveryKeeper that writes snapshots of unsaved map and script work.
 * The constructor installs the keeper's callbacks: whether work is unsaved, whether an edit is
 * open, how to capture a snapshot, and the forwarding of problem reports. changed and writeNow are
 * passed on until retire. mapOpened names the keeper's document, and offer plans a restore before
 * asking to apply it.
 */
#include "map_editor_lib/document_recovery.h"

#include <QTextDocument>

#include <memory>

#include "foundation/byte_io.h"
#include "foundation/content_root.h"
#include "foundation_gui/recovery_keeper.h"
#include "map_editor_lib/map_document.h"
#include "map_editor_lib/recovery.h"
#include "map_editor_lib/script_text.h"
#include "script/script.h"
#include "tilemap/tile_map.h"

DocumentRecovery::DocumentRecovery(MapDocument& document)
    : document_(document),
      keeper_(new RecoveryKeeper(document.root(), kMapEditorProgram, maxSnapshotBytes(),
                                 &document)) {
    keeper_->unsavedWork = [this] {
        return document_.mapModified() || document_.scriptModified();
    };
    // Reports an open edit as busy, so no capture lands in the middle of one.
    keeper_->busy = [this] { return document_.editOpen(); };
    keeper_->capture = [this] {
        // Taken between two edits; made into bytes on the worker.
        TileMap& map = document_.map();
        // Shared so that the encoding closure owns the snapshot after capture returns.
        auto snapshot = std::make_shared<RecoverySnapshot>();
        snapshot->hasMap = map.loaded;
        if (map.loaded) {
            snapshot->mapName = map.fileName;
            snapshot->mapFile = map.fileBytes();
            snapshot->mapModified = document_.mapModified();
            // A base is recorded only when one is known and the map has a name.
            if (mapBase_ && !snapshot->mapName.empty())
                snapshot->bases.push_back(*mapBase_);
        }
        snapshot->scriptName = document_.script().name;
        snapshot->scriptText = scriptTextAsUtf8(*document_.scriptText());
        snapshot->scriptModified = document_.scriptModified();
        if (scriptBase_ && !snapshot->scriptName.empty())
            snapshot->bases.push_back(*scriptBase_);
        // Wrapped explicitly, so the lambda's return type matches the keeper's callback.
        return std::function<std::vector<std::uint8_t>()>(
            [snapshot] { return encodeSnapshot(*snapshot); });
    };
    keeper_->problemChanged = [this](const QString& problem) { problemChanged.notify(problem); };
}

void DocumentRecovery::changed() {
    // After retire, changes and write requests are dropped.
    if (!retired_)
        keeper_->changed();
}

void DocumentRecovery::writeNow() {
    if (!retired_)
        keeper_->writeNow();
}

void DocumentRecovery::retire() {
    retired_ = true;
    keeper_->retire();
}

std::optional<RecoveryBase> DocumentRecovery::scriptSourceBase(const std::string& scriptName) const {
    // Read before the script is loaded: a file changed meanwhile can only
    // make the base older (and a restore then keeps its hands off the newer
    // file).
    const ContentRoot& root = document_.root();
    const std::string source = scriptSourceBaseName(scriptName);
    const auto bytes = readContentFile(root, root.path(source.c_str()), maxSnapshotBytes());
    // Without readable source bytes there is no base.
    if (!bytes)
        return std::nullopt;
    return recoveryBaseOf(root, source, *bytes);
}

std::vector<RecoveryOwner> DocumentRecovery::mapOpened(const std::string& name) {
    // An empty name is passed as empty; the result lists the other owners recorded under the same
    // name.
    const std::string engineName = name.empty() ? std::string() : mapBaseName(name);
    keeper_->setDocument(engineName);
    return keeper_->othersWith(engineName);
}

bool DocumentRecovery::offer(QWidget* parent,
                             const std::function<void(const RestorePlan&)>& restore) {
    // The first callback plans the restore and sets the question, returning the plan's Result; the
    // second plans again from the same offer and restores.
    return keeper_->offer(
        parent,
        [](const RecoveryOffer& offer, QString& question) {
            RestorePlan plan;
            Result planned = planRestore(offer, plan);
            if (planned)
                question = restoreQuestion(plan);
            return planned;
        },
        [&restore](const RecoveryOffer& offer) {
            RestorePlan plan;
            if (planRestore(offer, plan)) // planned a moment ago: cannot fail
                restore(plan);
        });
}

void DocumentRecovery::setDelay(int milliseconds) {
    keeper_->setDelay(milliseconds);
}

void DocumentRecovery::waitForWrites() {
    keeper_->waitForWrites();
}
