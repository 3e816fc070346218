#pragma once
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <memory>

namespace zerlin {

class Note;
class PianoState;

/// The piano-roll side of the first-use tour: fills a singing pattern with a demo melody that
/// lacks one note, opens it, tells the tour where the missing note belongs and inserts it as
/// one undo step on request. Child of its controller; GUI thread only.
class NoteGuideOp final : public QObject {
    Q_OBJECT
public:
    static constexpr char kGuideTrackName[] = "Pellora";
    static constexpr float kGuideBpm = 65.0f;
    /// Setting (group, key) holding the guide singer's catalogue id.
    static constexpr char kSettingGroup[] = "guide";
    static constexpr char kSingerIdKey[] = "guide_singer_id";
    static constexpr char kDefaultSingerId[] = "7f3c2a91-5d4e-4b8a-9c16-2e0f8d3b6a57";

    explicit NoteGuideOp(PianoState* controller);

    /// The guide singer's id: the setting, or the built-in default while it is unset.
    static QString GuideSingerId();
    /// The thirteen demo notes (pattern ticks), as placed by every run.
    const QList<std::shared_ptr<Note>>& melody() const { return melody_; }
    /// The note the last run left out; null before the first run.
    const std::shared_ptr<Note>& guide_note() const { return guide_note_; }
    /// Where the guide note lies, in the tour's coordinates, at the current zoom and scroll.
    QRect GuideNoteRect() const;

public slots:
    void StartGuide();
    void InsertGuideNote();

private:
    static std::shared_ptr<Note> MakeNote(int start, int length, int key, const QString& lyric, const QString& pinyin);
    static std::shared_ptr<Note> CopyNote(const Note& note);

    PianoState* controller_;
    QList<std::shared_ptr<Note>> melody_;
    std::shared_ptr<Note> guide_note_;
};

}  // namespace zerlin
