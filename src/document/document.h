#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "document/model_notice.h"
#include "works/bean/work_write_lock.h"

class QUndoCommand;
class QUndoStack;

namespace zerlin {

class HistoryGuard;
class SingPattern;
class Track;
class Work;

/// Holds a work alive and its model lock exclusively while the GUI thread changes it, so the
/// rendering threads, which read under the shared lock, never see a half-made change. Undo
/// commands take it around their redo and undo; any other change of the model on the GUI thread
/// (a gesture's preview before its command is pushed, an import, a switch, a dialog) takes it
/// too. No lock without a work. Never held across anything that waits for a rendering thread.
/// Taken again where it is held already (a change made from a signal of a command's redo), it
/// leaves the lock to the outer holder (WorkWriteLock).
class DocumentLock {
public:
    explicit DocumentLock(std::shared_ptr<Work> work);

private:
    std::shared_ptr<Work> work_;
    std::optional<WorkWriteLock> lock_;
};

/// A command that runs as one of a group of siblings under one parent (the note commands): the
/// document tells it whether it is the first or the last of the group to run in this run of the
/// parent (a parent redoes its children first to last and undoes them last to first). GUI thread.
class GroupMember {
public:
    virtual ~GroupMember() = default;
};

/// A command that may refuse to run (an edit that would carry the work past its bounds): the
/// document asks it before it runs it. GUI thread.
class Refusable {
public:
    virtual ~Refusable() = default;
    /// Why the command will not run, in words for the user; empty when it runs.
    virtual QString Refusal() const = 0;
};

/// The open work and what edits it: its model lock, its edit history and the notices of its
/// changes. One per works centre, which hands it out and sets its work as works are opened.
///
/// The history runs one operation at a time. A command that runs (pushed, undone, redone, or
/// moved through by a pick in the history list) tells notices, and their listeners may want to
/// push an edit of their own; Qt's stack would delete the redo tail, the running command with it,
/// from under itself. Such a push waits and follows, as its own step, once the running operation
/// has ended; an undo or redo asked for meanwhile is refused; a clear waits like a push.
///
/// Threads: the work accessor and Lock are for any thread; the rest is for the GUI thread.
class Document final : public QObject {
    Q_OBJECT
public:
    /// Clears the history on kWorkLoaded; sends ChangedOutsideStack on kEditedOffHistory and
    /// kSettingsChanged and TrackSingerChanged on kTrackSingerChanged; tells each OccursChanged to
    /// the model's listeners as kHistoryMoved.
    explicit Document(QObject* parent = nullptr);
    ~Document() override;

    // The work -----------------------------------------------------------------------------------

    /// The open work; null before any was opened. Any thread.
    std::shared_ptr<Work> work() const;
    /// Holds `work` as the open one (tells nothing; the works centre does) and hands back the one
    /// it replaces, for the caller to release where no lock is held. GUI thread.
    [[nodiscard]] std::shared_ptr<Work> SetWork(std::shared_ptr<Work> work);
    /// The open work's model lock, held exclusively until the guard goes; no lock without a work.
    DocumentLock Lock() const { return DocumentLock(work()); }

    // The history --------------------------------------------------------------------------------

    /// Runs `command`'s redo and keeps it as the next step; takes ownership. A command that
    /// refuses (Refusable) is neither run nor kept but deleted, and its refusal handed back for the
    /// screen to show; empty when the command runs.
    QString Execute(QUndoCommand* command);
    /// The commands executed until EndGroup become one step named `text`.
    void BeginGroup(const QString& text);
    void EndGroup();
    /// Refused while the move gate says no.
    void Undo();
    void Redo();
    /// Marks the current position as the saved state of the work.
    void SetClean();
    void Clear();
    /// Runs `move`, which may move the history, as its one operation (`what` names it in the
    /// warnings); then pushes what waited, in the order asked. The history list picks through it.
    void Run(const QString& what, const std::function<void()>& move);
    /// An operation of the history is under way.
    bool busy() const;

    /// Whether undo and redo may move the history now (the transport refuses while the engine
    /// reads the model); installed by the history's presenter, empty for always.
    void SetMoveGate(std::function<bool()> gate) { move_gate_ = std::move(gate); }
    bool CanMove() const { return !move_gate_ || move_gate_(); }

    bool CanUndo() const;
    bool CanRedo() const;
    bool IsClean() const;
    int count() const;
    int index() const;
    /// The step at `index` (0 first), or null.
    const QUndoCommand* command(int index) const;
    /// What the history list shows and what tests read; every move goes through the calls above.
    QUndoStack* stack() const { return stack_; }

    // A group's run ----------------------------------------------------------------------------

    /// True when `member` is the first of the group under `parent` to run in this run (or has no
    /// parent): it tells what the run is about to change.
    bool OpensGroupRun(const QUndoCommand* member, const QUndoCommand* parent, bool redo);
    /// `pattern`'s note list was changed by the running group: it is settled when the run ends.
    void KeepForSettling(const std::shared_ptr<SingPattern>& pattern);
    /// When `member` is the last of its group to run in this run, sorts and checks the patterns
    /// the run changed and hands them back in the order they were first changed; else nothing.
    std::vector<std::shared_ptr<SingPattern>> EndGroupRun(const QUndoCommand* member, const QUndoCommand* parent,
                                                          bool redo);

    // Notices ------------------------------------------------------------------------------------

    /// Tells `notice` to this document's listeners, first every listener of Applying, then of
    /// Changed: directly, before Tell returns, to those living on the telling thread (the one that
    /// made the change), queued to listeners living on another thread.
    void Tell(const ModelNotice& notice);

signals:
    void CanUndoChanged(bool can_undo);
    void CanRedoChanged(bool can_redo);
    /// The history moved to `index`: an edit was done, undone or redone, or the history cleared.
    void OccursChanged(int index);
    /// Sent right after OccursChanged, once its listeners ran: the history's presenter reacts here.
    void IndexSettled(int index);
    /// The history reached (true) or left (false) the position marked by SetClean or a clear.
    void CleanChanged(bool clean);
    /// The work was changed by an edit that is kept off the history; it stays changed until it is
    /// saved or another work is opened, whatever the history does.
    void ChangedOutsideStack();
    void TrackSingerChanged(std::shared_ptr<zerlin::Track> track);
    /// The notices of this document's changes (Tell). The audio engine's copy of the work listens
    /// to Applying, told first, so that every listener of Changed finds the engine already in step.
    void Applying(const zerlin::ModelNotice& notice);
    void Changed(const zerlin::ModelNotice& notice);

private:
    mutable std::mutex work_mutex_;
    std::shared_ptr<Work> work_;

    QUndoStack* stack_;
    std::unique_ptr<HistoryGuard> guard_;
    std::function<bool()> move_gate_;
    // Patterns whose notes the running group changed, in the order first changed.
    std::vector<std::shared_ptr<SingPattern>> unsettled_;
    // The first and last members of the group run under way, in the order it runs them.
    struct GroupEdges {
        const QUndoCommand* parent = nullptr;
        bool redo = false;
        int count = 0;
        const QUndoCommand* first = nullptr;
        const QUndoCommand* last = nullptr;
    };
    GroupEdges edges_;
    const QUndoCommand* GroupEdge(const QUndoCommand* member, const QUndoCommand* parent, bool redo, bool first);
};

/// The document of an object that may outlive it: a process-wide service (the audio bridge, the
/// transport) whose works centre, and so its document, a test makes again. Once the document is
/// gone it holds no work, locks nothing and tells nothing. Thread: that of the calls it forwards.
class HeldDocument {
public:
    explicit HeldDocument(Document& document) : document_(&document) {}

    Document* get() const { return document_.data(); }
    std::shared_ptr<Work> work() const { return document_ ? document_->work() : nullptr; }
    DocumentLock Lock() const { return DocumentLock(work()); }
    void Tell(const ModelNotice& notice) const {
        if (document_) {
            document_->Tell(notice);
        }
    }

private:
    QPointer<Document> document_;
};

}  // namespace zerlin
