#pragma once
// The smallest work an edit command needs: 120 BPM in 4/4, C major, one singing track holding one
// sung pattern of a bar. It becomes the current work, as in the editor.
#include <memory>

#include "center/user_work_center.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin::test {

struct EditTestWork {
    std::shared_ptr<Work> work = std::make_shared<Work>();
    std::shared_ptr<SingTrack> track;
    std::shared_ptr<SingPattern> pattern;

    EditTestWork() {
        work->AddTempo(0, 120.0f);
        work->AddBeat(0, 4, 4);
        work->AddTone(0, QStringLiteral("C大调"));
        track = std::make_shared<SingTrack>(QStringLiteral("#50B9FA"), QStringLiteral("singer-a"));
        work->AddTrack(track);
        pattern = std::make_shared<SingPattern>(QStringLiteral("A"), 0, 1920, 0, 1920);
        track->AddPattern(pattern);
    }

    void MakeCurrent() const { UserWorkCenter::GetInstance()->SetCurrentWork(1, work); }
};

}  // namespace zerlin::test
