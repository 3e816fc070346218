/*
 * Sorts each waiting queue with Before, which ranks fragments by where they lie relative to the
 * play position. With the position at 10, fragments spanning 8–12, 15–18 and 2–5 come out in just
 * that order.
 */
#include "models/rendering/steps/wr_sort_step.h"

#include <QLoggingCategory>

#include <algorithm>

#include "common/log_line.h"

namespace zerlin {

namespace {

double TimelineStart(const FragmentFeature& f) { return f.GetStartSeconds() + f.real_start_time(); }

// The times printed leave out real_start_time, so they need not rise in the order the queue was
// sorted.
void LogQueue(const WRWaitingQueue& queue) {
    // A line per fragment is built before the category filter would drop it.
    if (!QLoggingCategory::defaultCategory()->isDebugEnabled()) {
        return;
    }
    for (const WRFragmentPtr& f : queue) {
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "Id：" << f->hash_id() << "，开始：" << f->GetStartSeconds()
                                          << "，结束：" << f->GetEndSeconds();
    }
}

}  // namespace

bool WRSortStep::ContainsPlayPos(const FragmentFeature& fragment) const {
    return TimelineStart(fragment) <= play_pos_ && play_pos_ < fragment.GetEndSeconds() + fragment.real_start_time();
}

bool WRSortStep::Before(const FragmentFeature& a, const FragmentFeature& b) const {
    const bool a_holds = ContainsPlayPos(a);
    const bool b_holds = ContainsPlayPos(b);
    if (a_holds && b_holds) {
        return a.GetStartSeconds() < b.GetStartSeconds();
    }
    if (a_holds != b_holds) {
        return a_holds;
    }
    const double sa = TimelineStart(a);
    const double sb = TimelineStart(b);
    // One fragment starts after the play position and the other before it: the later one goes
    // first, although its start is larger. On the same side the smaller start wins.
    if (sa > play_pos_ && play_pos_ > sb) {
        return true;
    }
    if (play_pos_ > sa && sb > play_pos_) {
        return false;
    }
    return sa < sb;
}

void WRSortStep::Sort(WRWaitingQueues* waiting) const {
    for (WRWaitingQueue& queue : *waiting) {
        LogQueue(queue);
        // Entries are dereferenced unchecked, so a queue must hold no null. Fragments that compare
        // equal may change places.
        std::sort(queue.begin(), queue.end(),
                  [this](const WRFragmentPtr& a, const WRFragmentPtr& b) { return Before(*a, *b); });
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "队列重排序后，当前播放位置：" << play_pos_;
        LogQueue(queue);
    }
}

}  // namespace zerlin
