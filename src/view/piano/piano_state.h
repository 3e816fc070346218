#pragma once
#include <QHash>
#include <QObject>

#include <memory>

class QGraphicsItem;
class QGraphicsScene;

namespace zerlin {

class Note;
class SingPattern;
class SingTrack;

/// Controller of the piano roll: the open track and pattern and the graphics item of each of the
/// pattern's notes. Owned by the piano area; GUI thread only.
class PianoState : public QObject {
    Q_OBJECT
public:
    explicit PianoState(QObject* parent = nullptr);

    void SetScene(QGraphicsScene* scene) { scene_ = scene; }
    QGraphicsScene* scene() const { return scene_; }

    const std::shared_ptr<SingTrack>& track() const { return track_; }
    const std::shared_ptr<SingPattern>& pattern() const { return pattern_; }
    bool HasPattern() const { return pattern_ != nullptr; }

    /// Opens a track and pattern (either may be null, which empties the roll); nothing when both
    /// are already open.
    void SwitchPattern(const std::shared_ptr<SingTrack>& track, const std::shared_ptr<SingPattern>& pattern);

    /// Creates, places and (when asked) selects the note's item; nothing when it has one.
    void AddNoteItem(const std::shared_ptr<Note>& note, bool select);
    /// Removes and deletes the note's item; nothing when it has none.
    void RemoveNoteItem(const std::shared_ptr<Note>& note);
    /// Re-places the note's item after its start, length or key changed.
    void UpdateNoteItem(const std::shared_ptr<Note>& note);
    /// The note's item, or null.
    QGraphicsItem* GetNoteItem(const std::shared_ptr<Note>& note) const;

private:
    void PlaceItem(QGraphicsItem* item, const Note& note) const;

    QGraphicsScene* scene_ = nullptr;
    std::shared_ptr<SingTrack> track_;
    std::shared_ptr<SingPattern> pattern_;
    // Items belong to the scene; the map only refers to them.
    QHash<const Note*, QGraphicsItem*> note_items_;
};

}  // namespace zerlin
