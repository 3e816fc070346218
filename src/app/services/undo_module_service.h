#pragma once
#include <QObject>
#include <QUndoCommand>

#include <memory>

#include "util/singleton.h"

namespace zerlin {

class Track;

/// Undo stack traffic between the editors and the stack's owner.
/// A process-wide signal hub without state; GUI thread only.
class UndoModuleService final : public QObject {
    Q_OBJECT
public:
    /// Forwards the model's kWorkLoaded as ClearUndoStack, kEditedOffHistory and kSettingsChanged
    /// as ChangedOutsideStack and kTrackSingerChanged as TrackSingerChanged; tells each
    /// OccursChanged to the model's listeners as kHistoryMoved.
    explicit UndoModuleService(QObject* parent = nullptr);

    static UndoModuleService* GetInstance() { return Singleton<UndoModuleService>::GetInstance(); }

signals:
    void PushCommand(QUndoCommand* command);
    void Undo();
    void CanUndoChanged(bool can_undo);
    void Redo();
    void CanRedoChanged(bool can_redo);
    void OccursChanged(int index);
    void ClearUndoStack();
    /// Marks the stack's current position as the saved state of the work.
    void SetClean();
    /// The stack reached (true) or left (false) the position marked by SetClean or a clear.
    void CleanChanged(bool clean);
    /// The work was changed by an edit that is kept off the stack; it stays changed until it is
    /// saved or another work is opened, whatever the stack does.
    void ChangedOutsideStack();
    void TrackSingerChanged(std::shared_ptr<Track> track);
};

}  // namespace zerlin
