#pragma once

#include <QString>

namespace zerlin {

/// A text marker at a tick of a work's timeline. Owned by `Work` through a shared pointer; GUI thread.
class SongMark {
public:
    SongMark(int pos, QString mark);

    int pos() const { return pos_; }
    void set_pos(int pos) { pos_ = pos; }

    const QString& mark() const { return mark_; }
    void set_mark(const QString& mark) { mark_ = mark; }

private:
    int pos_;
    QString mark_;
};

}  // namespace zerlin
