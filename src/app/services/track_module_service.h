#pragma once
#include <QObject>
#include <QString>
#include <QUndoCommand>

#include <memory>

#include "util/singleton.h"

namespace zerlin {

class AudioPattern;
class Document;
class SingPattern;
class SingTrack;
class Track;

/// Events of the arrangement view: new tracks, pattern selection, MIDI recording, imports.
/// A process-wide signal hub without state; GUI thread only.
class TrackModuleService final : public QObject {
    Q_OBJECT
public:
    /// The process-wide service, hearing the works centre's document.
    explicit TrackModuleService(QObject* parent = nullptr);
    /// Forwards `document`'s kPatternSpanChanged as SnPatternSpanChanged.
    explicit TrackModuleService(Document& document, QObject* parent = nullptr);

    static TrackModuleService* GetInstance() { return Singleton<TrackModuleService>::GetInstance(); }

signals:
    void SnCreateNewSingerTrackByMenu(bool rap, QString singer_id);
    void SnCreateNewSingerTrackByMenu(bool rap);
    void SnCreateNewAudioTrackByMenu();
    void SnRefreshControlAreaTrack();
    void SnSwitchPatternSelectedByPianoUndoCmd(std::shared_ptr<SingPattern> pattern);
    void SnPianoSoloChanged(std::shared_ptr<Track> track);
    void SnCreatePatternByMidiRecord(std::shared_ptr<SingTrack> track, std::shared_ptr<SingPattern> pattern);
    void SnChangePatternGeometryByMidiRecord(QUndoCommand* parent, std::shared_ptr<SingPattern> pattern, int start_tick, int end_tick);
    /// The piano roll changed the pattern's length or played window (a note drawn past them).
    void SnPatternSpanChanged(std::shared_ptr<SingPattern> pattern);
    /// Adds the removal of `track` to `parent`, which the sender pushes.
    void SnRemoveTrack(QUndoCommand* parent, std::shared_ptr<Track> track);
    void SnTrackSwitchSinger(std::shared_ptr<Track> track);
    void SnMaterialImportMidiOrAudio(QString path, QString type, QString title, float bpm);
    void SnMaterialGuideOp(bool start);
    void SnA2MTask(QString, const float*, int, const float*, int, std::shared_ptr<AudioPattern>);
    void SnSyncTrack(std::shared_ptr<Track> track);
    void SnWaveSplit(QString path);
    void SnForceOpenControlArea();
    void SnInsertExampleMark();

private:
    // Forwards `document`'s notices instead of those of the document it listened to.
    void Listen(Document* document);

    QMetaObject::Connection listener_;
};

}  // namespace zerlin
