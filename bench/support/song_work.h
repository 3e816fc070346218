#pragma once
// A song for the project-file benchmarks: `tracks` singing tracks with one pattern of `seconds` at
// 120 BPM and `notes` notes each; the three curves are drawn at every tick `drawn(tick)` accepts.
#include <cmath>
#include <memory>

#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace bench {

template <typename Drawn>
std::shared_ptr<zerlin::Work> MakeSongWork(int tracks, int seconds, int notes, Drawn drawn) {
    constexpr int kTicksPerSecondAt120 = 960;
    auto work = std::make_shared<zerlin::Work>();
    work->AddTempo(0, 120.0f);
    work->AddBeat(0, 4, 4);
    work->AddTone(0, QStringLiteral("-"));
    const int ticks = seconds * kTicksPerSecondAt120;
    work->set_duration(ticks);
    for (int t = 0; t < tracks; ++t) {
        auto track = std::make_shared<zerlin::SingTrack>(QStringLiteral("#8E9CB6"), QStringLiteral("singer"));
        auto pattern = std::make_shared<zerlin::SingPattern>(0, ticks);
        const int width = ticks / notes;
        for (int n = 0; n < notes; ++n) {
            auto note = std::make_shared<zerlin::Note>(n * width, width - 10, 48 + n % 24);
            note->set_lyric(QStringLiteral("啦"));
            note->SetPronunciation(QStringLiteral("la"));
            pattern->AddNote(note);
        }
        for (int i = 0; i <= ticks; ++i) {
            if (!drawn(i)) continue;
            pattern->GetCurve(0)[i] = 60.0f + std::sin(static_cast<float>(i) * 0.01f);
            pattern->GetCurve(1)[i] = 0.5f;
            pattern->GetCurve(2)[i] = 1.0f + 0.5f * std::cos(static_cast<float>(i) * 0.003f);
        }
        track->AddPattern(pattern);
        work->AddTrack(track);
    }
    return work;
}

}  // namespace bench
