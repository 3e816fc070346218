/*
 * Keeps a singing clip's notes, and curves whose size follows the clip's length. The constructor
 * and set_real_dur both give each curve one value more than the duration, so the end tick has a
 * value too: 480 ticks need 481. Note lookups and lyric joining walk the list as it stands, so
 * their results depend on insertion order until SortNotes is called.
 */
#include "works/bean/sing_pattern.h"

#include <QRegularExpression>
#include <glog/logging.h>

#include <algorithm>
#include <cstdint>

#include "works/bean/tick_math.h"

namespace zerlin {

SingPattern::SingPattern(const QString& name, int real_pos, int real_dur, int play_pos,
                         int play_dur)
    : Pattern(name, real_pos, real_dur, play_pos, play_dur),
      curves_(std::make_shared<CurveContainer>(AddTicks(real_dur, 1))) {}

SingPattern::SingPattern(int real_pos, int real_dur)
    : SingPattern(QString(), real_pos, real_dur, 0, real_dur) {}

void SingPattern::set_real_dur(int ticks) {
    LOG(INFO) << "zerlin::SingPattern::set_real_dur, dur " << ticks;
    // Read before the base setter overwrites it; the growth test and the fill start below need the
    // old length.
    const int old = real_dur();
    Pattern::set_real_dur(ticks);
    curves_->Resize(AddTicks(ticks, 1));
    if (ticks > old) {
        // Resize fills with 0; a new tick has no edited value.
        for (int id = 0; id < CurveContainer::kCurveCount; ++id) {
            QList<float>& curve = curves_->GetCurve(id);
            // Growing from 480 to 960 keeps values 0 to 480 and writes -1 to 481 to 960. The lower
            // bound of 0 covers a negative old length.
            std::fill(curve.begin() + std::max(AddTicks(old, 1), 0), curve.end(), -1.0f);
        }
    }
}

// The pointer must not be null: sorting, lookups and text building dereference entries without a
// test.
void SingPattern::AddNote(const std::shared_ptr<Note>& note) { notes_.append(note); }

void SingPattern::AddNotes(QList<std::shared_ptr<Note>> notes) {
    if (notes.isEmpty()) {
        return;
    }
    if (notes_.isEmpty()) {
        notes_ = std::move(notes);
    } else {
        notes_.append(notes);
    }
}

bool SingPattern::RemoveNote(const std::shared_ptr<Note>& note) { return notes_.removeOne(note); }

int SingPattern::GetNoteIndex(const std::shared_ptr<Note>& note) const {
    return static_cast<int>(notes_.indexOf(note));
}

void SingPattern::SortNotes() {
    // Stable, so notes with equal starts keep their order and GetNoteNearTick goes on picking the
    // same one.
    std::stable_sort(notes_.begin(), notes_.end(),
                     [](const std::shared_ptr<Note>& a, const std::shared_ptr<Note>& b) {
                         return a->start_pos() < b->start_pos();
                     });
}

std::shared_ptr<Note> SingPattern::GetNoteAtTick(int tick) const {
    return GetNoteNearTick(tick, 0);
}

std::shared_ptr<Note> SingPattern::GetNoteNearTick(int tick, int margin) const {
    for (const std::shared_ptr<Note>& note : notes_) {
        const int start = note->start_pos();
        // Both ends count: with notes at 0 to 480 and 480 to 960, tick 480 belongs to whichever
        // comes first in the list.
        if (start - margin <= tick && tick <= start + note->width_pos() + margin) {
            return note;
        }
    }
    return nullptr;
}

QList<float> SingPattern::CopyCurve(int id) const {
    const QList<float>& curve = curves_->GetCurve(id);
    // Built from iterators to get its own buffer; a plain QList copy would share the curve's.
    return QList<float>(curve.cbegin(), curve.cend());
}

void SingPattern::ResetPitchCurve() { curves_->GetCurve(CurveContainer::kPitchCurve).fill(-1.0f); }

std::shared_ptr<CurveContainer> SingPattern::GetCurveSegment(int start_tick, int count) const {
    if (start_tick >= real_dur()) {
        return nullptr;
    }
    // Cuts at real_dur, so the extra end value is left out: length 480, start 400, count 200 gives
    // 80 ticks, 400 to 479. The difference is taken in 64 bits because a negative start could
    // overflow an int.
    return curves_->GetSegment(start_tick, ClampToInt(std::min<int64_t>(count, int64_t{real_dur()} - start_tick)));
}

void SingPattern::CopyCurvesFrom(const std::shared_ptr<SingPattern>& other) {
    if (!other) {
        return;
    }
    // If the other pattern is shorter, the values past its end keep what they had here.
    curves_->CopyFrom(other->curves_);
}

void SingPattern::SetViewRange(int start_tick, int end_tick, double low_pitch, double high_pitch) {
    view_range_ = ViewRange{start_tick, end_tick, low_pitch, high_pitch};
}

QString SingPattern::JoinLyrics(int from, bool space_after_latin) const {
    static const QRegularExpression kEndsLatin(QStringLiteral("[a-zA-Z]+$"));
    QString text;
    for (qsizetype i = std::max(from, 0); i < notes_.size(); ++i) {
        const QString lyric = notes_[i]->lyric();
        text += lyric;
        // Tests only the end of each lyric, so the last note can leave a trailing space.
        if (space_after_latin && kEndsLatin.match(lyric).hasMatch()) {
            text += QLatin1Char(' ');
        }
    }
    return text;
}

QString SingPattern::GetDebugText() const {
    QString text = QStringLiteral(" ") + GetName() + QStringLiteral(": ");
    for (const std::shared_ptr<Note>& note : notes_) {
        text += QStringLiteral(" ") + note->lyric() + QStringLiteral("=") + note->pronouncing();
    }
    return text;
}

void SingPattern::Dump() const {
    LOG(INFO) << "Real range (" << real_pos() << ", " << real_dur() << ")";
    LOG(INFO) << "Play range (" << play_pos() << ", " << play_dur() << ")";
    for (const std::shared_ptr<Note>& note : notes_) {
        note->Dump();
    }
}

}  // namespace zerlin
