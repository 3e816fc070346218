#pragma once
#include <QObject>
#include <memory>

#include "util/singleton.h"

namespace zerlin {

class SingPattern;
class SingTrack;
class Track;

/// Events of the piano roll: the pattern shown, view port jumps, solo and note guides.
/// A process-wide signal hub without state; GUI thread only.
class PianoModuleService final : public QObject {
    Q_OBJECT
public:
    /// Forwards the model's kTrackSoloChanged as TrackSoloChanged (the piano roll lets go of a
    /// leaving work itself).
    explicit PianoModuleService(QObject* parent = nullptr);

    static PianoModuleService* GetInstance() { return Singleton<PianoModuleService>::GetInstance(); }

signals:
    void SetScrollBarBottomMargin(int margin);
    void SwitchPattern(std::shared_ptr<SingTrack> track, std::shared_ptr<SingPattern> pattern);
    void UpdatePattern(std::shared_ptr<SingPattern> pattern);
    void ExpandWorksDurationWhenNeed();
    void JumpPatternViewPort(int tick, double pitch);
    void TrackSoloChanged(std::shared_ptr<Track> track);
    void StartNoteGuide();
    void InsertGuideNote();
    void NoteGuideShowEditLyric();
    /// The user does not keep what the tour's note lesson placed.
    void RemoveGuideNotes();
    void SnMaterialGuideOp(bool start);
};

}  // namespace zerlin
