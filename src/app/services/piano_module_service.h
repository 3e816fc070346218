#pragma once
#include <QObject>
#include <memory>

#include "util/singleton.h"

namespace zerlin {

class Document;
class SingPattern;
class SingTrack;
class Track;

/// Events of the piano roll: the pattern shown, view port jumps, solo and note guides.
/// A process-wide signal hub without state; GUI thread only.
class PianoModuleService final : public QObject {
    Q_OBJECT
public:
    /// The process-wide service, hearing the works centre's document.
    explicit PianoModuleService(QObject* parent = nullptr);
    /// Forwards `document`'s kTrackSoloChanged as TrackSoloChanged (the piano roll lets go of a
    /// leaving work itself).
    explicit PianoModuleService(Document& document, QObject* parent = nullptr);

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

private:
    // Forwards `document`'s notices instead of those of the document it listened to.
    void Listen(Document* document);

    QMetaObject::Connection listener_;
};

}  // namespace zerlin
