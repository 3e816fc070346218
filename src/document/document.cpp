#include "document/document.h"

#include <QUndoStack>

#include <algorithm>
#include <utility>

#include "document/internal/history_guard.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// The first (or last) group member among the children of `parent` in the order they run: a
// parent redoes its children first to last and undoes them last to first. Other commands in the
// group (curve segments) sit at its ends, so the scan stops after a few steps. Null when none is.
const QUndoCommand* EdgeOfGroup(const QUndoCommand* parent, bool redo, bool first) {
    const int count = parent->childCount();
    const bool forward = redo == first;
    for (int k = 0; k < count; ++k) {
        const QUndoCommand* child = parent->child(forward ? k : count - 1 - k);
        if (dynamic_cast<const GroupMember*>(child) != nullptr) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace

DocumentLock::DocumentLock(std::shared_ptr<Work> work) : work_(std::move(work)) {
    if (work_) {
        lock_.emplace(*work_);
    }
}

Document::Document(QObject* parent)
    : QObject(parent), stack_(new QUndoStack(this)), guard_(std::make_unique<HistoryGuard>(stack_)) {
    // Listeners on other threads get the notice queued.
    qRegisterMetaType<ModelNotice>();
    connect(this, &Document::Changed, this, [this](const ModelNotice& notice) {
        switch (notice.what) {
            case ModelNotice::What::kWorkLoaded: Clear(); break;
            case ModelNotice::What::kEditedOffHistory:
            case ModelNotice::What::kSettingsChanged: emit ChangedOutsideStack(); break;
            case ModelNotice::What::kTrackSingerChanged: emit TrackSingerChanged(notice.track); break;
            default: break;
        }
    });
    connect(stack_, &QUndoStack::canRedoChanged, this, &Document::CanRedoChanged);
    connect(stack_, &QUndoStack::canUndoChanged, this, &Document::CanUndoChanged);
    // Listeners below the screens (background rendering) hear the history move as a notice,
    // before the other listeners of OccursChanged; the presenter's reaction comes after them all.
    connect(this, &Document::OccursChanged, this, [this](int index) {
        Tell({ModelNotice::What::kHistoryMoved, nullptr, nullptr, nullptr, index});
    });
    connect(stack_, &QUndoStack::indexChanged, this, [this](int index) {
        emit OccursChanged(index);
        emit IndexSettled(index);
    });
    connect(stack_, &QUndoStack::cleanChanged, this, &Document::CleanChanged);
}

Document::~Document() = default;

std::shared_ptr<Work> Document::work() const {
    std::lock_guard<std::mutex> lock(work_mutex_);
    return work_;
}

std::shared_ptr<Work> Document::SetWork(std::shared_ptr<Work> work) {
    std::lock_guard<std::mutex> lock(work_mutex_);
    work_.swap(work);
    return work;
}

QString Document::Execute(QUndoCommand* command) {
    if (const auto* refusable = dynamic_cast<const Refusable*>(command)) {
        QString refusal = refusable->Refusal();
        if (!refusal.isEmpty()) {
            delete command;
            return refusal;
        }
    }
    guard_->Push(command);
    return {};
}

void Document::BeginGroup(const QString& text) {
    Run(QStringLiteral("the start of a group"), [this, &text] { stack_->beginMacro(text); });
}

void Document::EndGroup() {
    Run(QStringLiteral("the end of a group"), [this] { stack_->endMacro(); });
}

void Document::Undo() {
    if (CanMove()) {
        guard_->Undo();
    }
}

void Document::Redo() {
    if (CanMove()) {
        guard_->Redo();
    }
}

void Document::SetClean() {
    Run(QStringLiteral("a save mark"), [this] { stack_->setClean(); });
}

void Document::Clear() { guard_->Clear(); }

void Document::Run(const QString& what, const std::function<void()>& move) { guard_->Run(what, move); }

bool Document::busy() const { return guard_->busy(); }

bool Document::CanUndo() const { return stack_->canUndo(); }
bool Document::CanRedo() const { return stack_->canRedo(); }
bool Document::IsClean() const { return stack_->isClean(); }
int Document::count() const { return stack_->count(); }
int Document::index() const { return stack_->index(); }
const QUndoCommand* Document::command(int index) const { return stack_->command(index); }

const QUndoCommand* Document::GroupEdge(const QUndoCommand* member, const QUndoCommand* parent, bool redo,
                                        bool first) {
    if (parent == nullptr) {
        return member;
    }
    // Every member of a run asks at its start and its end: the edges are found once per run (a
    // cast across to GroupMember costs more than the member's own work in a 2,000-note edit).
    if (edges_.parent != parent || edges_.redo != redo || edges_.count != parent->childCount()) {
        edges_ = {parent, redo, parent->childCount(), EdgeOfGroup(parent, redo, true), EdgeOfGroup(parent, redo, false)};
    }
    const QUndoCommand* edge = first ? edges_.first : edges_.last;
    return edge != nullptr ? edge : member;
}

bool Document::OpensGroupRun(const QUndoCommand* member, const QUndoCommand* parent, bool redo) {
    return GroupEdge(member, parent, redo, true) == member;
}

void Document::KeepForSettling(const std::shared_ptr<SingPattern>& pattern) {
    if (std::find(unsettled_.begin(), unsettled_.end(), pattern) == unsettled_.end()) {
        unsettled_.push_back(pattern);
    }
}

std::vector<std::shared_ptr<SingPattern>> Document::EndGroupRun(const QUndoCommand* member, const QUndoCommand* parent,
                                                                bool redo) {
    std::vector<std::shared_ptr<SingPattern>> patterns;
    if (GroupEdge(member, parent, redo, false) != member) {
        return patterns;
    }
    edges_ = {};  // the run is over: a later parent may take this one's address
    if (unsettled_.empty()) {
        return patterns;
    }
    patterns.swap(unsettled_);
    const auto open = work();
    for (const auto& pattern : patterns) {
        pattern->SortNotes();
        if (open) {
            open->CheckPatternNotes(pattern);
        }
    }
    return patterns;
}

void Document::Tell(const ModelNotice& notice) {
    emit Applying(notice);
    emit Changed(notice);
}

}  // namespace zerlin
