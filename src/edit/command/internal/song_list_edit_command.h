#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include "common/log_line.h"
#include "document/document.h"
#include "edit/zl_undo_command.h"
#include "works/bean/work.h"

namespace zerlin {

/// What the four song-list commands share: a private copy of the list before and after the edit,
/// and a history text that lists the new state. GUI thread only.
template <typename Point>
class SongListEditCommand : public ZLUndoCommand {
public:
    using PointList = QList<std::shared_ptr<Point>>;

    const PointList& old_list() const { return old_list_; }
    const PointList& new_list() const { return new_list_; }

protected:
    using ZLUndoCommand::ZLUndoCommand;

    /// Appends copies of the current work's points to one side and rebuilds the text:
    /// the prefix, then the new points in parentheses ("prefix()" while only the old side is known).
    void Record(bool old, const QString& prefix) {
        std::shared_ptr<Work> work = document().work();
        PointList& list = old ? old_list_ : new_list_;
        (old ? old_recorded_ : new_recorded_) = true;
        if (work) {
            for (int i = 0, n = Count(*work); i < n; ++i) {
                list.append(Copy(*work, i));
            }
        }
        QStringList entries;
        if (!old) {
            for (const auto& point : new_list_) {
                entries.append(Entry(*point));
            }
        }
        setText(prefix + "(" + entries.join(',') + ")");
    }

    void ApplyRedo() override { Apply(new_list_, new_recorded_); }
    void ApplyUndo() override { Apply(old_list_, old_recorded_); }

    virtual int Count(const Work& work) const = 0;
    /// A new point with the values of the work's point at the index.
    virtual std::shared_ptr<Point> Copy(const Work& work, int index) const = 0;
    virtual QString Entry(const Point& point) const = 0;
    /// Clears the work's list, adds the points in order, then refreshes what the list feeds.
    virtual void Rebuild(Work& work, const PointList& points) = 0;

private:
    void Apply(const PointList& points, bool recorded) {
        // A side never snapshotted would wipe the work's list; keep the list as it stands.
        if (!recorded) {
            ZL_LOG_WARNING("LOG_CAT_WORK") << "song list command without snapshot, list kept: " << text();
            return;
        }
        std::shared_ptr<Work> work = document().work();
        if (work) {
            Rebuild(*work, points);
        }
    }

    PointList old_list_;
    PointList new_list_;
    bool old_recorded_ = false;
    bool new_recorded_ = false;
};

}  // namespace zerlin
