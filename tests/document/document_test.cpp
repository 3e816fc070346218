#include "document/document.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>
#include <QUndoCommand>

#include <iterator>
#include <memory>
#include <vector>

#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace zerlin::test {
namespace {

/// Appends its name to a log on every redo and undo.
class LoggedCommand : public QUndoCommand {
public:
    LoggedCommand(QString name, QStringList* log, QUndoCommand* parent = nullptr)
        : QUndoCommand(name, parent), name_(std::move(name)), log_(log) {}
    void redo() override { *log_ << QStringLiteral("redo ") + name_; }
    void undo() override { *log_ << QStringLiteral("undo ") + name_; }

private:
    QString name_;
    QStringList* log_;
};

TEST(DocumentTest, AGroupIsOneStepUndoneLastToFirst) {
    Document document;
    QStringList log;
    document.BeginGroup(QStringLiteral("both"));
    document.Execute(new LoggedCommand(QStringLiteral("a"), &log));
    document.Execute(new LoggedCommand(QStringLiteral("b"), &log));
    document.EndGroup();
    EXPECT_EQ(log, (QStringList{"redo a", "redo b"}));  // each ran when executed
    ASSERT_EQ(document.count(), 1);
    EXPECT_EQ(document.command(0)->text(), QStringLiteral("both"));
    EXPECT_TRUE(document.CanUndo());

    log.clear();
    document.Undo();
    EXPECT_EQ(log, (QStringList{"undo b", "undo a"}));
    document.Redo();
    EXPECT_EQ(log, (QStringList{"undo b", "undo a", "redo a", "redo b"}));
}

/// A command that may refuse: logs its redo and undo, and says when it is deleted.
class RefusingCommand : public LoggedCommand, public Refusable {
public:
    RefusingCommand(QString name, QString refusal, QStringList* log, bool* deleted)
        : LoggedCommand(std::move(name), log), refusal_(std::move(refusal)), deleted_(deleted) {}
    ~RefusingCommand() override { *deleted_ = true; }
    QString Refusal() const override { return refusal_; }

private:
    QString refusal_;
    bool* deleted_;
};

// A refusal is asked for before the command runs: a refused command never runs, is not kept (the
// history does not move) and is deleted at once; its reason comes back. One with nothing to
// refuse runs as any other.
TEST(DocumentTest, ARefusedCommandNeitherRunsNorStaysAndItsReasonComesBack) {
    struct Case {
        const char* name;
        QString refusal;
        QStringList log;
        int count;
    };
    const Case cases[] = {
        {"refused", QStringLiteral("too long"), {}, 1},
        {"not refused", QString(), {"redo b"}, 2},
    };
    bool deleted[std::size(cases)] = {};  // outlives the document, which deletes what it kept
    QStringList log;
    Document document;
    document.Execute(new LoggedCommand(QStringLiteral("a"), &log));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        log.clear();
        QSignalSpy moved(&document, &Document::OccursChanged);
        EXPECT_EQ(document.Execute(new RefusingCommand(QStringLiteral("b"), c.refusal, &log, &deleted[i])), c.refusal);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(document.count(), c.count);
        EXPECT_EQ(document.index(), c.count);
        EXPECT_EQ(moved.count(), c.count - 1);
        EXPECT_EQ(deleted[i], !c.refusal.isEmpty());
    }
}

TEST(DocumentTest, TheMoveGateHoldsUndoAndRedoButNotExecuteOrClear) {
    Document document;
    QStringList log;
    bool may_move = false;
    document.SetMoveGate([&] { return may_move; });
    document.Execute(new LoggedCommand(QStringLiteral("a"), &log));
    EXPECT_EQ(document.index(), 1);
    document.Undo();
    EXPECT_EQ(document.index(), 1);
    may_move = true;
    document.Undo();
    EXPECT_EQ(document.index(), 0);
    may_move = false;
    document.Redo();
    EXPECT_EQ(document.index(), 0);
    document.Clear();
    EXPECT_EQ(document.count(), 0);
}

TEST(DocumentTest, SetCleanMarksThePositionAndTheHistoryMoveIsTold) {
    Document document;
    QStringList log;
    QSignalSpy clean(&document, &Document::CleanChanged);
    std::vector<int> moves;
    QObject context;
    QObject::connect(&document, &Document::Changed, &context, [&](const ModelNotice& notice) {
        if (notice.what == ModelNotice::What::kHistoryMoved) {
            moves.push_back(notice.index);
        }
    });
    document.Execute(new LoggedCommand(QStringLiteral("a"), &log));
    document.SetClean();
    EXPECT_TRUE(document.IsClean());
    document.Undo();
    EXPECT_FALSE(document.IsClean());
    EXPECT_EQ(moves, (std::vector<int>{1, 0}));
    ASSERT_GE(clean.count(), 2);
    EXPECT_FALSE(clean.last().at(0).toBool());
}

TEST(DocumentTest, TheLockHoldsTheOpenWorkExclusivelyAndNothingWithoutOne) {
    Document document;
    { const DocumentLock none = document.Lock(); }  // no work: nothing to lock
    auto work = std::make_shared<Work>();
    EXPECT_EQ(document.SetWork(work), nullptr);
    EXPECT_EQ(document.work(), work);
    {
        const DocumentLock lock = document.Lock();
        EXPECT_TRUE(WorkWriteLock::IsHeldHere(*work));
        const DocumentLock again = document.Lock();  // taken again inside: left to the outer holder
        EXPECT_TRUE(WorkWriteLock::IsHeldHere(*work));
    }
    EXPECT_FALSE(WorkWriteLock::IsHeldHere(*work));
    EXPECT_EQ(document.SetWork(nullptr), work);
}

/// A note command of a group: tells the document what it changed, as the piano commands do.
class Member : public QUndoCommand, public GroupMember {
public:
    Member(Document* document, QUndoCommand* parent, std::shared_ptr<SingPattern> pattern, QStringList* log)
        : QUndoCommand(parent), document_(document), parent_(parent), pattern_(std::move(pattern)), log_(log) {}
    void redo() override { Run(true); }
    void undo() override { Run(false); }

    QString name;

private:
    void Run(bool redo) {
        if (document_->OpensGroupRun(this, parent_, redo)) {
            *log_ << QStringLiteral("opens ") + name;
        }
        document_->KeepForSettling(pattern_);
        for (const auto& settled : document_->EndGroupRun(this, parent_, redo)) {
            QStringList starts;
            for (int i = 0; i < settled->GetNoteCount(); ++i) {
                starts << QString::number(settled->GetNote(i)->start_pos());
            }
            *log_ << QStringLiteral("settled by %1: %2 [%3]").arg(name, settled->name(), starts.join(' '));
        }
    }

    Document* document_;
    const QUndoCommand* parent_;
    std::shared_ptr<SingPattern> pattern_;
    QStringList* log_;
};

// The group's first member to run opens it; its last settles every pattern the run changed, once,
// in the order they were first changed; commands of the group that are no members are passed over.
TEST(DocumentTest, AGroupRunIsSettledOnceByItsLastMember) {
    Document document;
    auto a = std::make_shared<SingPattern>(QStringLiteral("A"), 0, 1920, 0, 1920);
    auto b = std::make_shared<SingPattern>(QStringLiteral("B"), 0, 1920, 0, 1920);
    for (int start : {960, 0}) {
        a->AddNote(std::make_shared<Note>(start, 240, 60));
        b->AddNote(std::make_shared<Note>(start + 480, 240, 60));
    }
    QStringList log;
    auto* parent = new QUndoCommand(QStringLiteral("group"));
    new LoggedCommand(QStringLiteral("curve before"), &log, parent);
    int k = 0;
    for (const auto& pattern : {b, a, b}) {
        auto* member = new Member(&document, parent, pattern, &log);
        member->name = QString::number(++k);
    }
    new LoggedCommand(QStringLiteral("curve after"), &log, parent);

    document.Execute(parent);
    EXPECT_EQ(log, (QStringList{"redo curve before", "opens 1", "settled by 3: B [480 1440]", "settled by 3: A [0 960]",
                                "redo curve after"}));
    log.clear();
    document.Undo();
    EXPECT_EQ(log, (QStringList{"undo curve after", "opens 3", "settled by 1: B [480 1440]", "settled by 1: A [0 960]",
                                "undo curve before"}));
    // Each run of the same group finds its ends again.
    log.clear();
    document.Redo();
    EXPECT_EQ(log, (QStringList{"redo curve before", "opens 1", "settled by 3: B [480 1440]", "settled by 3: A [0 960]",
                                "redo curve after"}));
}

// A member without a parent is a group of its own.
TEST(DocumentTest, AMemberWithoutParentOpensAndSettlesItsOwnRun) {
    Document document;
    auto a = std::make_shared<SingPattern>(QStringLiteral("A"), 0, 1920, 0, 1920);
    QStringList log;
    auto* alone = new Member(&document, nullptr, a, &log);
    alone->name = QStringLiteral("alone");
    document.Execute(alone);
    EXPECT_EQ(log, (QStringList{"opens alone", "settled by alone: A []"}));
}

// A document tells its own listeners, every Applying before any Changed; another document hears
// none of it.
TEST(DocumentTest, ANoticeGoesToTheDocumentsOwnListenersApplyingFirst) {
    Document told;
    Document other;
    QStringList heard;
    const auto log = [&heard](const QString& who) {
        return [&heard, who](const ModelNotice& notice) {
            heard << who + QString::number(static_cast<int>(notice.what));
        };
    };
    QObject context;
    QObject::connect(&told, &Document::Changed, &context, log(QStringLiteral("changed ")));
    QObject::connect(&told, &Document::Applying, &context, log(QStringLiteral("applying ")));
    QObject::connect(&other, &Document::Applying, &context, log(QStringLiteral("other ")));
    QObject::connect(&other, &Document::Changed, &context, log(QStringLiteral("other ")));

    told.Tell({ModelNotice::What::kMarksChanged});
    const QString what = QString::number(static_cast<int>(ModelNotice::What::kMarksChanged));
    EXPECT_EQ(heard, (QStringList{"applying " + what, "changed " + what}));
}

// A loaded work starts a history of its own: the document clears its history on its own notice
// only, not on another document's.
TEST(DocumentTest, OnlyItsOwnWorkLoadedNoticeClearsTheHistory) {
    Document document;
    Document other;
    QStringList log;
    document.Execute(new LoggedCommand(QStringLiteral("a"), &log));
    other.Tell({ModelNotice::What::kWorkLoaded});
    EXPECT_EQ(document.count(), 1);
    document.Tell({ModelNotice::What::kWorkLoaded});
    EXPECT_EQ(document.count(), 0);
}

}  // namespace
}  // namespace zerlin::test
