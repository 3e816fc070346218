/*
 * Hands out track colours from two fixed lists, driven by one counter per key. NextColor steps the
 * counter and GetColor only reads it, and both turn it into a colour through ColorLocked while
 * holding the mutex. The lists are constant once built, so GetColorList reads them without the
 * lock.
 */
#include "works/bean/track_color_palette.h"

namespace zerlin {
namespace {

const QStringList& FirstList() {
    static const QStringList kColors = {
        QStringLiteral("#8E9CB6"), QStringLiteral("#FEC37D"), QStringLiteral("#F77E66"),
        QStringLiteral("#F4BAAF"), QStringLiteral("#B1BEB9"), QStringLiteral("#C5BDB2"),
        QStringLiteral("#CECB88"), QStringLiteral("#6B8175"), QStringLiteral("#CFC6A8"),
        QStringLiteral("#B2B2A8"), QStringLiteral("#EFF0EA"), QStringLiteral("#818C98"),
        QStringLiteral("#4E6E62"), QStringLiteral("#CEA48D"), QStringLiteral("#FF4DD2"),
    };
    return kColors;
}

const QStringList& SecondList() {
    static const QStringList kColors = {
        QStringLiteral("#CA7E35"), QStringLiteral("#DFB63A"), QStringLiteral("#E6FF47"),
        QStringLiteral("#F7FFA0"), QStringLiteral("#A8FFA0"), QStringLiteral("#67EE45"),
        QStringLiteral("#007DC0"), QStringLiteral("#50B9FA"), QStringLiteral("#4FE1D0"),
        QStringLiteral("#99BCFF"), QStringLiteral("#BC87FF"), QStringLiteral("#886CE4"),
        QStringLiteral("#FF94A6"), QStringLiteral("#00FF9F"), QStringLiteral("#FF4DD2"),
    };
    return kColors;
}

// The rotation offers only the first eight entries of a list, two from the first list and
// then the second list, over a cycle of 30 counts.
constexpr int kColorsPerRound = 8;

}  // namespace

QString TrackColorPalette::NextColor(int key) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int last = 2 * static_cast<int>(FirstList().size()) - 1;
    const auto it = counters_.constFind(key);
    // A key seen for the first time starts at 0, as does one that has reached 29, the last of the
    // 30 counts.
    const int next = (it == counters_.cend() || it.value() == last) ? 0 : it.value() + 1;
    counters_.insert(key, next);
    return ColorLocked(key);
}

QString TrackColorPalette::GetColor(int key) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ColorLocked(key);
}

QStringList TrackColorPalette::GetColorList(bool second) const {
    return second ? SecondList() : FirstList();
}

// The caller must already hold mutex_, which is not recursive. An unseen key is stored at 0, so a
// NextColor after a first GetColor moves on to 1.
QString TrackColorPalette::ColorLocked(int key) {
    if (!counters_.contains(key)) {
        counters_.insert(key, 0);
    }
    const int counter = counters_.value(key);
    const int index = counter % kColorsPerRound;
    // Counts 0 and 1 give #8E9CB6 and #FEC37D from the first list; count 2 gives #E6FF47, entry 2
    // of the second, and count 8 wraps to its entry 0.
    return counter / 2 == 0 ? FirstList().at(index) : SecondList().at(index);
}

}  // namespace zerlin
