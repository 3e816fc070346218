#pragma once
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <memory>

namespace zerlin {

class Note;
class PianoState;
class SingPattern;
class SingTrack;
class Tempo;

/// The piano-roll side of the first-use tour: fills a singing pattern with a demo melody that
/// lacks one note, opens it, tells the tour where the missing note belongs and inserts it as
/// one undo step on request; takes the lesson out again in one undo step when the user does not
/// keep it. Child of its controller; GUI thread only.
class NoteGuideOp final : public QObject {
    Q_OBJECT
public:
    static constexpr float kGuideBpm = 65.0f;
    /// Setting (group, key) that may name the guide singer's catalogue id.
    static constexpr char kSettingGroup[] = "guide";
    static constexpr char kSingerIdKey[] = "guide_singer_id";

    explicit NoteGuideOp(PianoState* controller);

    /// The singer of a lesson track of its own: the setting's singer when the catalogue holds it,
    /// else the catalogue's first singer who sings melodies; empty (the arrangement's default)
    /// when the catalogue has none.
    static QString GuideSingerId();
    /// The thirteen demo notes (pattern ticks), as placed by every run.
    const QList<std::shared_ptr<Note>>& melody() const { return melody_; }
    /// The note the last run left out; null before the first run.
    const std::shared_ptr<Note>& guide_note() const { return guide_note_; }
    /// Where the guide note lies, in the tour's coordinates, at the current zoom and scroll.
    QRect GuideNoteRect() const;

    /// Whether a lesson placed its material and has not been taken out.
    bool has_lesson() const { return lesson_.pattern != nullptr; }

public slots:
    void StartGuide();
    void InsertGuideNote();
    /// One undo step taking out what the last lesson placed: its notes and tempo on the blank
    /// work it filled, or the track it added. What the user removed already is left alone.
    void RemoveLesson();

private:
    /// What a lesson placed, to take it out again.
    struct Lesson {
        std::shared_ptr<SingTrack> track;
        std::shared_ptr<SingPattern> pattern;
        bool track_added = false;
        QList<std::shared_ptr<Tempo>> tempos_before;  // empty when the tempo was left alone
        QList<std::shared_ptr<Note>> notes;
    };

    static std::shared_ptr<Note> MakeNote(int start, int length, int key, const QString& lyric, const QString& pinyin);
    static std::shared_ptr<Note> CopyNote(const Note& note);

    PianoState* controller_;
    QList<std::shared_ptr<Note>> melody_;
    std::shared_ptr<Note> guide_note_;
    Lesson lesson_;
};

}  // namespace zerlin
