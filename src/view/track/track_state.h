#pragma once
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "view/clipboard/zl_clip_board.h"
#include "works/bean/work_limits.h"

class QGraphicsScene;
class QUndoCommand;

namespace zerlin {

class AudioPattern;
class AudioTrack;
class BasePatternItem;
class Document;
struct MidiProject;
struct SimpleMidiTrack;
struct ModelNotice;
class Pattern;
class ScaledXAxis;
class SingPattern;
class SingTrack;
class Track;
class TrackScaleYAxis;
class TrackScene;
class TrackWidget;
class ZLMenu;

/// The arrangement's model operations and signal hub: the selected tracks, the item of each shown
/// pattern, track and pattern creation through undo commands, and keeping the scene in step with
/// the work. Owned by the arrangement area; GUI thread only.
class TrackState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxTrackCount = zerlin::kMaxTrackCount;
    static constexpr int kNewSingPatternTicks = 21120;
    static constexpr const char* kDefaultRapSingerId = "fdf0e0c3-2b45-4dd3-b3c7-70fdfa55457f";
    static constexpr const char* kDefaultSingSingerId = "f532206c-47de-4103-9017-cbb91b3f9366";

    /// Shows and edits the work of `document`, which outlives it.
    explicit TrackState(Document& document, QObject* parent = nullptr);
    ~TrackState() override;

    /// The document the arrangement edits: its view, scene, items, headers and lanes reach the
    /// work, its lock and its history here.
    Document& document() const { return document_; }

    void SetView(TrackWidget* view) { view_ = view; }
    void SetScales(ScaledXAxis* time_scale, TrackScaleYAxis* track_height_scale);
    /// A track scene is wired to the clipboard, the transport and the engine; any other scene (the
    /// commands' tests) is only stored.
    void SetScene(QGraphicsScene* scene);
    QGraphicsScene* scene() const { return scene_; }
    TrackWidget* GetView() const { return view_; }
    TrackScene* GetScene() const;
    ScaledXAxis* GetTimeScale() const { return time_scale_; }
    TrackScaleYAxis* GetTrackHeightScale() const { return track_height_scale_; }
    /// Repaints the whole scene; nothing before the view set it.
    void UpdateScene() const;

    // Selected tracks, by index into the work's track list. Callers emit SnSelectedTrackIndexChanged.
    void AddSelectedTrack(int index) { selected_tracks_.append(index); }
    void RemoveSelectedTrack(int index) { selected_tracks_.removeOne(index); }
    void ClearSelectedTracks() { selected_tracks_.clear(); }
    bool IsTrackSelected(int index) const { return selected_tracks_.contains(index); }
    const QList<int>& SelectedTracks() const { return selected_tracks_; }
    /// The first selected audio track without clips, where an import from the menu lands; null
    /// when none is selected.
    std::shared_ptr<AudioTrack> SelectedEmptyAudioTrack() const;

    BasePatternItem* FindPatternItem(const std::shared_ptr<Pattern>& pattern) const;
    QList<BasePatternItem*> AllPatternItems() const { return pattern_items_.values(); }
    /// In the map's order.
    QList<BasePatternItem*> SelectedPatternItems() const;
    bool AnySelectedPatternMuted() const;

    void UpdateAllPatternGeometry();
    /// Selects the pattern's item alone without switching the piano roll.
    void SelectPatternItem(std::shared_ptr<Pattern> pattern);
    /// Collects the pending edits of every item under one command and pushes it; nothing when no
    /// item changed. `parent` may be null.
    void CommitPatternEdits(int kind, QUndoCommand* parent);

    /// Reads a MIDI file for the imports: path, insert tick, range start and end, vocal-to-MIDI mode.
    using MidiReader = std::function<std::shared_ptr<MidiProject>(const QString&, int, int, int, bool)>;
    /// Tests hand the imports a project built in code; an empty reader brings back the file reader.
    void SetMidiReader(MidiReader reader);

    /// The menu of the selected patterns, not yet shown; it deletes itself when closed.
    ZLMenu* BuildPatternMenu();

    // The clipboard's operations on the selected tracks and patterns, each one undo step.
    void DeleteSelectedTracks();
    void CopySelectedTracks();
    void PasteTracksFromClipboard();
    void DeleteSelectedPatterns();
    void CopySelectedPatterns();
    void PastePatternsFromClipboard(bool clone);

    bool IsSelectionSyncEnabled() const { return selection_sync_; }
    void SetSelectionSyncEnabled(bool enabled) { selection_sync_ = enabled; }

    /// False when the work stays within its bounds; otherwise shows why and answers true. Every
    /// edit that grows the work asks first, so that whatever the editor makes saves and opens again.
    bool RefuseBrokenLimit(WorkLimit limit) const;
    /// RefuseBrokenLimit for singing patterns of these lengths joining the work.
    bool RefuseNewSingPatterns(qint64 ticks, qint64 longest, int patterns, int notes) const;
    /// RefuseNewSingPatterns for every pattern these tracks hold.
    bool RefuseTrackContent(const QList<std::shared_ptr<Track>>& tracks) const;
    /// False when `needed` more tracks fit; otherwise shows why and answers true.
    bool RefuseNewTracks(int needed);

public slots:
    /// False (with a toast) when the work already holds the most tracks.
    bool AddNewSingTrack(bool rap = false, QString singerId = QString());
    std::shared_ptr<Track> CreateNewSingTrack(bool rap = false, QString singerId = QString(),
                                              QUndoCommand* parent = nullptr, int index = -1);
    bool AddNewAudioTrack();
    std::shared_ptr<Track> CreateNewAudioTrack(QUndoCommand* parent = nullptr, int index = -1);

    void SyncAllTrackToScene(bool isNewWorks);
    /// Creates (isDelete false) or removes the scene items of the track's patterns.
    virtual void SyncTrackToScene(std::shared_ptr<Track> track, bool isDelete);
    /// Creates or removes one pattern's item, selecting a created item when asked.
    virtual void SyncPatternToScene(std::shared_ptr<Track> track, std::shared_ptr<Pattern> pattern, bool isDelete,
                                    bool needSelect = false);
    /// Re-lays out the pattern's item after its position or length changed.
    virtual void UpdatePatternGeometry(std::shared_ptr<Pattern> pattern);

    /// An empty track means new tracks are made; the tick is where the material starts. Each
    /// import is one undo step, refused with a toast when it would pass the track limit.
    virtual void ImportAudioForFileSelectDialog(std::shared_ptr<AudioTrack> track = nullptr, int tick = 0);
    virtual void HandleAudioImport(QString path, std::shared_ptr<AudioTrack> track = nullptr, int tick = 0,
                                   bool isMaterial = false, float materialBpm = 120.0f);
    virtual void HandleA2MMid(QString path, const float* pitches, int pitch_count, const float* times,
                              int time_count, std::shared_ptr<AudioPattern> pattern);
    virtual void ImportMidiForFileSelectDialog(std::shared_ptr<SingTrack> track = nullptr, int tick = 0);
    virtual void HandleMidiImport(QString path, std::shared_ptr<SingTrack> track = nullptr, int tick = 0,
                                  bool isMaterial = false, QString title = QString());

    /// The menu of the selected patterns at the mouse cursor, opened by a right release on one.
    virtual void ShowPatternMenu();
    void MuteSelectedPattern();
    void PatternRename();
    void AudioPatternToneChanged();
    void ManualSpeedTest();
    /// Acts only for its own focus kind (tracks, patterns).
    void ExecuteTrackOperation(zerlin::ZLClipBoard::FocusType focus, zerlin::ZLClipBoard::OperateType operate);
    void ExecutePatternOperation(zerlin::ZLClipBoard::FocusType focus, zerlin::ZLClipBoard::OperateType operate);

    void CreateNewSingPattern(std::shared_ptr<SingTrack> track, int tick);
    void CreatePatternByMidiRecord(std::shared_ptr<SingTrack> track, std::shared_ptr<SingPattern> pattern);
    void ChangePatternGeometryByMidiRecord(QUndoCommand* parent, std::shared_ptr<SingPattern> pattern,
                                           int recordStart, int recordEnd);

signals:
    void SnSyncTracksToSingerList();
    void AddSingerToList(int index, std::shared_ptr<Track> track);
    void RemoveSingerToList(int index, std::shared_ptr<Track> track);
    void SnSelectedTrackIndexChanged();
    void SnOpenControlArea(bool open);
    void SnControlAreaTypeChanged();
    void SnClickControlAreaButton();
    void SnInsertMark(QString text = QString());
    void SnInsertTempo();
    void SnInsertBeat();
    void SnInsertTone();
    void SnTrackParamsUpdate(std::shared_ptr<Track> track);
    void SnChangeTrackSingerIndex(int from, int to);
    void SoloChanged(std::shared_ptr<Track> track);

private:
    /// The open work's track count; 0 without a work.
    int TrackCount() const;
    /// Keeps the headers and the scene in step with track and pattern changes told by the model.
    void OnModelNotice(const ModelNotice& notice);
    /// A MIDI import waiting for the user's rows; it lives in the dialog's connection.
    struct PendingMidiImport {
        QList<std::shared_ptr<SimpleMidiTrack>> rows;
        std::shared_ptr<MidiProject> project;
        std::shared_ptr<SingTrack> track;
        bool is_material = false;
        QString title;
    };

    static MidiReader DefaultMidiReader();
    void ImportAudioPattern(const QString& path, std::shared_ptr<AudioTrack> track, int tick, double duration,
                            bool isMaterial, float bpm, bool withTempo);
    int NewTracksForMidiImport(const PendingMidiImport& import, bool singingTrack) const;
    void ImportMidiPatterns(const PendingMidiImport& import, bool importTempo, bool importLyrics, bool singingTrack,
                            int rapType);
    QList<BasePatternItem*> SelectedItemsInSceneOrder() const;
    /// Splits the selected patterns at the play position, or says why not.
    void SplitSelectedPatterns();
    /// Pushes a parent command that holds any change; deletes an empty one.
    void PushIfAny(QUndoCommand* parent);
    bool RefuseAtTrackLimit();
    void PushOrKeep(QUndoCommand* command, QUndoCommand* parent);
    void ExpandWorksDuration(int tick);
    void RelayoutView();
    void WireTrackScene();
    /// Ends every pattern edit and gesture in progress without committing it.
    void CancelPatternEdits();

    Document& document_;
    TrackWidget* view_ = nullptr;
    QGraphicsScene* scene_ = nullptr;
    bool scene_wired_ = false;
    TrackScaleYAxis* track_height_scale_ = nullptr;
    ScaledXAxis* time_scale_ = nullptr;
    QList<int> selected_tracks_;
    QMap<std::shared_ptr<Pattern>, BasePatternItem*> pattern_items_;
    bool selection_sync_ = true;
    MidiReader midi_reader_ = DefaultMidiReader();
};

}  // namespace zerlin
