#pragma once
#include <QObject>

#include <memory>

class QGraphicsScene;

namespace zerlin {

class Pattern;
class Track;

/// Controller of the arrangement view: its scene and the signals the track headers follow.
/// Owned by the arrangement area; GUI thread only.
class TrackState : public QObject {
    Q_OBJECT
public:
    explicit TrackState(QObject* parent = nullptr);

    void SetScene(QGraphicsScene* scene) { scene_ = scene; }
    QGraphicsScene* scene() const { return scene_; }
    /// Repaints the whole scene; nothing before the view set it.
    void UpdateScene() const;

public slots:
    /// Creates (isDelete false) or removes the scene items of the track's patterns.
    virtual void SyncTrackToScene(std::shared_ptr<Track> track, bool isDelete);
    /// Creates, updates or removes one pattern's item, selecting a created item when asked.
    virtual void SyncPatternToScene(std::shared_ptr<Track> track, std::shared_ptr<Pattern> pattern, bool isDelete,
                                    bool needSelect);
    /// Re-lays out the pattern's item after its position or length changed.
    virtual void UpdatePatternGeometry(std::shared_ptr<Pattern> pattern);

signals:
    void SnTrackParamsUpdate(std::shared_ptr<Track> track);
    void AddSingerToList(int index, std::shared_ptr<Track> track);
    void RemoveSingerToList(int index, std::shared_ptr<Track> track);
    void SnChangeTrackSingerIndex(int from, int to);

private:
    QGraphicsScene* scene_ = nullptr;
};

}  // namespace zerlin
