/*
 * Walks the work's tracks and their patterns in index order to gather the singing patterns with
 * notes, then joins their debug texts.
 */
#include "interchange/work_lyric_text.h"

#include <memory>

#include "document/document.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin {

QList<std::shared_ptr<SingPattern>> SingPatternsWithNotes(const Document& document) {
    QList<std::shared_ptr<SingPattern>> patterns;
    const std::shared_ptr<Work> work = document.work();
    if (!work) {
        return patterns;
    }
    // Mute and solo are not looked at, unlike in the MIDI export, so a muted track's patterns
    // count too.
    for (int t = 0; t < work->GetTrackCount(); ++t) {
        const auto track = std::dynamic_pointer_cast<SingTrack>(work->GetTrack(t));
        if (!track) {
            continue;
        }
        for (int p = 0; p < track->GetPatternCount(); ++p) {
            const auto pattern = std::dynamic_pointer_cast<SingPattern>(track->GetPattern(p));
            // The cast leaves null for any other kind of pattern, so the null test comes first.
            if (pattern && pattern->GetNoteCount() > 0) {
                patterns.append(pattern);
            }
        }
    }
    return patterns;
}

QString CollectWorkLyricText(const Document& document) {
    QString text;
    for (const auto& pattern : SingPatternsWithNotes(document)) {
        // Nothing is added between patterns; any separator must come from the debug text itself.
        text += pattern->GetDebugText();
    }
    return text;
}

}  // namespace zerlin
