#pragma once
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <utility>
#include <variant>

namespace zerlin {

class CurveContainer;
class Document;
class Note;
class Pattern;
class PianoState;
class Track;
class TrackState;

/// Copied notes with the curves under them.
struct NoteContent {
    QList<std::shared_ptr<Note>> notes;
    std::shared_ptr<CurveContainer> curves;
};

/// Copied patterns with the index, in the work at copy time, of the track each came from.
struct PatternContent {
    QList<std::shared_ptr<Pattern>> patterns;
    QList<int> source_tracks;
};

/// The editor's one clipboard and edit-action hub: knows which area has the focus, decides which
/// edit actions are possible now, and broadcasts an accepted one for the focused area's controller
/// to carry out. Process-wide; GUI thread only.
class ZLClipBoard final : public QObject {
    Q_OBJECT
public:
    enum FocusType { kFocusNone = 0, kFocusTracks = 1, kFocusPatterns = 2, kFocusNotes = 3 };
    Q_ENUM(FocusType)
    enum OperateType { kCut = 0, kCopy, kPaste, kClone, kDelete, kSplit, kSelectAll, kDeSelect };
    Q_ENUM(OperateType)
    /// The kind of the content: 0 nothing, then as the focus types 1 tracks, 2 patterns, 3 notes.
    using Content = std::variant<QList<std::shared_ptr<Track>>, PatternContent, NoteContent, std::monostate>;

    explicit ZLClipBoard(QObject* parent = nullptr);

    static ZLClipBoard* GetInstance();

    int focus_type() const { return focus_type_; }
    /// Stores the focus and announces it, even when it did not change.
    void set_focus_type(int type);

    /// Cut, copy, clone and delete: the transport allows edits and the focused area has a selection.
    bool CanOperate() const;
    /// The transport allows edits and the content is of the focused area's kind.
    bool CanPaste() const;
    /// Split: the transport allows edits and patterns or notes are focused and selected.
    bool CanOperateOnPatternsOrNotes() const;

    void SetTrackSelectionCheck(std::function<bool()> check) { track_selected_ = std::move(check); }
    void SetPatternSelectionCheck(std::function<bool()> check) { pattern_selected_ = std::move(check); }
    void SetNoteSelectionCheck(std::function<bool()> check) { note_selected_ = std::move(check); }

    int content_type() const { return content_type_; }
    const Content& content() const { return content_; }
    /// Makes the content current; the type names the variant's alternative (1, 2, 3, or 0 for none).
    void SetContent(int content_type, Content content);

    /// Parks the current content while a clone copies into the clipboard ...
    void SaveContent();
    /// ... and brings it back afterwards. Nothing when nothing is parked.
    void RestoreContent();

    // ==== Content operations. The content is never put into the work itself: every paste clones
    // it again, so it can be pasted any number of times. Each successful paste or split is one
    // undo step; a false result changed nothing.
    /// Deep copies of the notes (of the controller's open pattern), sorted by start, with the curves
    /// under their span.
    void CopyNotes(const QList<std::shared_ptr<Note>>& notes, PianoState* controller);
    /// Deep copies of the patterns, each with the index of its track in `document`'s work.
    void CopyPatterns(const Document& document, const QList<std::shared_ptr<Pattern>>& patterns);
    void CopyTracks(const QList<std::shared_ptr<Track>>& tracks);
    /// At the play position, or with `clone` right after the copied notes.
    bool PasteNotes(PianoState* controller, bool clone);
    /// Onto the lowest selected track (or new tracks at the end), keeping the copied tracks' spacing.
    bool PastePatterns(TrackState* controller, bool clone);
    /// Appended after the last track and selected; refused beyond the track limit.
    bool PasteTracks(TrackState* controller);
    /// Cuts the first selected note that the play position crosses.
    bool SplitNotes(PianoState* controller);
    /// Cuts every selected pattern whose played part holds the play position with more than a
    /// quarter note on each side.
    bool SplitPatterns(TrackState* controller);

public slots:
    void Cut();
    void Copy();
    void Paste();
    void Clone();
    void Delete();
    void Split();
    void SelectAll();
    void DeSelect();

signals:
    void RefreshOperateCanUse();
    void ExcuteOperate(zerlin::ZLClipBoard::FocusType focus, zerlin::ZLClipBoard::OperateType operate);
    void FocusChanged(zerlin::ZLClipBoard::FocusType focus);

private:
    void Emit(OperateType operate);

    int content_type_ = 0;
    int focus_type_ = kFocusNone;
    Content content_;
    QList<std::pair<int, Content>> saved_contents_;
    std::function<bool()> track_selected_;
    std::function<bool()> pattern_selected_;
    std::function<bool()> note_selected_;
};

}  // namespace zerlin
