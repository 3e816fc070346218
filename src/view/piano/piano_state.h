#pragma once
#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

#include "edit/sing_pattern_ref.h"
#include "view/editor/scale_scrollbar.h"

class QGraphicsScene;
class QShortcut;
class QUndoCommand;

namespace zerlin {

class Document;
class Note;
struct ModelNotice;
class MidiInputOp;
class NoteGuideOp;
class NoteDragOp;
class PianoScaleYAxis;
class PianoScene;
class PianoWidget;
class ScaledXAxis;
class SingNoteItem;
class SingPattern;
class SingTrack;
class Track;
class VoiceOutlineItem;

/// Controller of the piano roll: the open track and pattern, the item of each of the pattern's
/// notes, the view modes and the parameter-panel bookkeeping. Every piano-roll widget is built
/// with it and reaches the others through it; item edits reach the undo stack only through
/// CommitItemEdits. One per piano area; GUI thread only.
class PianoState : public QObject, public ScaleScrollbarOwner {
    Q_OBJECT
public:
    /// Shows and edits the work of `document`, which outlives it.
    explicit PianoState(Document& document, QObject* parent = nullptr);
    ~PianoState() override;

    /// The document the roll edits: every part of the roll reaches the work, its lock and its
    /// history here.
    Document& document() const { return document_; }

    // ==== Wiring by the view and the scene
    void SetView(PianoWidget* view) { view_ = view; }
    PianoWidget* view() const { return view_; }
    /// Any scene works; the piano tools need a PianoScene.
    void SetScene(QGraphicsScene* scene);
    QGraphicsScene* scene() const { return scene_; }
    PianoScene* piano_scene() const;
    void SetAxes(ScaledXAxis* scale_x, PianoScaleYAxis* scale_y);
    ScaledXAxis* scale_x() const { return scale_x_; }
    PianoScaleYAxis* scale_y() const { return scale_y_; }

    ZLGraphicsWidget* GetPianoView() const override;
    PianoScaleYAxis* GetPianoScaleY() const override { return scale_y_; }
    void AlignPitchToY(double pitch, double y) override;

    /// Pixels per tick and per row; the factor-1 values while no view is attached.
    double PixelsPerTick() const;
    double RowHeight() const;

    // ==== Open pattern
    const std::shared_ptr<SingTrack>& track() const { return track_; }
    const std::shared_ptr<SingPattern>& pattern() const { return pattern_; }
    bool HasPattern() const { return track_ != nullptr && pattern_ != nullptr; }
    /// The open track and pattern, where note edits are made.
    SingPatternRef opened() const { return {track_, pattern_}; }
    /// Absolute tick to pattern tick; 0 without an open pattern.
    int ToPatternTick(int tick) const;
    /// Pattern tick to absolute tick; unchanged without an open pattern.
    int ToAbsoluteTick(int tick) const;
    /// Rap type of the open pattern, -1 without one.
    int RapType() const;

    /// Opens a track and pattern (either may be null, which empties the roll); nothing when both
    /// are already open. The tools first let go of what they hold of the pattern left.
    void SwitchPattern(const std::shared_ptr<SingTrack>& track, const std::shared_ptr<SingPattern>& pattern);
    using OpenPatternRoute =
        std::function<void(const std::shared_ptr<SingTrack>&, const std::shared_ptr<SingPattern>&)>;
    /// Opens a track and pattern for the roll's own needs (undo, MIDI recording) the way a user's
    /// switch does, so the tool bars follow; nothing when both are already open. Without a route
    /// (a bare controller) it is SwitchPattern.
    void OpenPattern(const std::shared_ptr<SingTrack>& track, const std::shared_ptr<SingPattern>& pattern);
    /// Set by the piano area to its own switch.
    void SetOpenPatternRoute(OpenPatternRoute route) { open_pattern_route_ = std::move(route); }

    // ==== Note items
    /// Creates, places and (when asked) selects the note's item; nothing when it has one.
    void AddNoteItem(const std::shared_ptr<Note>& note, bool select);
    void RemoveNoteItem(const std::shared_ptr<Note>& note);
    /// Re-places the note's item and refreshes its texts.
    void UpdateNoteItem(const std::shared_ptr<Note>& note);
    /// Re-places every item when `pattern` is the open one.
    void UpdatePatternItems(const std::shared_ptr<SingPattern>& pattern);
    void RelayoutNoteItems();
    SingNoteItem* GetNoteItem(const std::shared_ptr<Note>& note) const;
    /// By committed start tick.
    QList<SingNoteItem*> ItemsSorted() const;
    QList<SingNoteItem*> SelectedItemsSorted() const;

    // ==== Edits
    /// Turns the items' pending edits into child commands of `parent` (a new text-less command
    /// when null). `moved` also moves the curves under the selection with it. With `push` the
    /// parent goes to the undo stack when it has children and is deleted otherwise; without it
    /// the caller owns the parent.
    void CommitItemEdits(bool moved, bool with_text, QUndoCommand* parent, bool push);
    /// Clears the curves over [old_start, old_end) and writes them, pitch shifted by
    /// `key_delta`, at `new_start`, as a child of `parent`. Pattern ticks.
    void CommitMoveParams(int old_start, int old_end, int new_start, int new_end, int key_delta,
                          QUndoCommand* parent);
    /// One curve move of `CommitCurveMoves`, in pattern ticks.
    struct CurveMove {
        int old_start = 0;
        int old_end = 0;
        int new_start = 0;
        int new_end = 0;
        int key_delta = 0;
    };
    /// The moves one after another, as one child of `parent` that keeps only the old values of
    /// the ticks they touch, of the curves they change: a many-note edit costs those ticks once.
    void CommitCurveMoves(const std::vector<CurveMove>& moves, QUndoCommand* parent);

    /// Drops the current note, optionally the selection, and announces it: every tool lets go of
    /// what it holds (SnClearState).
    void ClearState(bool clear_selection);
    /// Shows or hides every item's pinyin row and tone item with lyric edit mode.
    void ApplyLyricEditMode();
    MidiInputOp* midi_input_op() const { return midi_input_op_; }
    void SetCurrentNote(const std::shared_ptr<Note>& note) { current_note_ = note; }
    const std::shared_ptr<Note>& CurrentNote() const { return current_note_; }

    // ==== Note operations. Each user action is one undo step; failures show a toast and change nothing.
    /// The clipboard's broadcast; acts only when the notes have the focus.
    void HandleClipboardOperation(int focus, int operate);
    void CopySelectedNotes();
    /// Pushes its step even when nothing is selected.
    void DeleteSelectedNotes();
    void PasteNotes(bool clone);
    /// Removes the note's breath, or gives it one of 0.15 to 0.3 s.
    void ToggleBreath(SingNoteItem* item);
    /// Nothing while lyrics are being typed.
    void MoveSelectedNotes(int tick_delta, int key_delta, bool snap_each);
    /// One selected note: select its neighbour. Several: move them by one grid step.
    void SelectNextNote();
    void SelectPreviousNote();
    /// A one-line dialog with the lyrics from note `first_index` on; its confirmed text replaces them.
    void OpenLyricDialog(const QString& title, int first_index);
    /// Opened on the right-button release over a note.
    void ShowNoteContextMenu(SingNoteItem* item);

    // ==== View modes
    void SetPitchMode(bool on);
    bool pitch_mode() const { return pitch_mode_; }
    void SetPhonemeMode(bool on);
    bool phoneme_mode() const { return phoneme_mode_; }
    void SetVibratoOverlay(bool on);
    bool vibrato_overlay() const { return vibrato_overlay_; }

    // ==== Parameter panels
    void AddParamsWidget();
    void RemoveParamsWidget(QWidget* widget);
    void SetParamsAreaOpen(bool open);
    int panel_count() const { return panel_count_; }
    bool params_area_open() const { return params_area_open_; }

    // ==== View range of the open pattern
    void SaveViewRange();
    void FitViewToPattern();

    // ==== First-use tour
    void StartGuide();
    void InsertGuideNote();
    /// Takes out what the tour's lesson placed, in one undo step.
    void RemoveGuideLesson();
    /// Opens lyric entry on the tour's inserted note; nothing when it has no item.
    void EditGuideNoteLyric();
    NoteGuideOp* note_guide_op() const { return note_guide_op_; }

    NoteDragOp* keyboard_move_op() const { return keyboard_move_op_; }
    /// The rendered voice drawn under the notes; null without an open pattern.
    VoiceOutlineItem* voice_item() const { return voice_item_; }

    /// Last pointer y over the view's viewport; -1 before the first move.
    double pointer_y() const { return pointer_y_; }
    void set_pointer_y(double y) { pointer_y_ = y; }

public slots:
    /// Moves the selected notes' starts to the nearest grid line, then shortens overlaps and drops
    /// what became too short.
    void QuanTizeSelectedNotes();

signals:
    void SnOpenParamsArea(bool open);
    void SnAddNewParamsWidget();
    void SnRemoveParamsWidget(QWidget* widget);
    void SnParamsWidgetChanged();
    void SnPianoToolChanged();
    void TrackSoloChanged(std::shared_ptr<zerlin::Track> track);
    void SnClearState();
    void SnSwitchPattern();

private:
    void RepaintViewport() const;
    /// Keeps the roll in step with note and curve changes told by the model.
    void OnModelNotice(const ModelNotice& notice);
    /// Its pattern left the work (removed, or undone away): the roll goes back to the last pattern
    /// it showed that is still there, else to none.
    void OpenPreviousPattern();
    /// The open work is about to be replaced: the tools let go while it is still current, typed
    /// text is dropped, and the roll empties.
    void LeaveWork();
    // Note operations (piano_note_ops.cpp).
    void InitShortcuts();
    void OnNoteSelectionChanged();
    void StepSelection(int direction);
    void EditFirstSelectedLyric();

    Document& document_;
    PianoWidget* view_ = nullptr;
    QGraphicsScene* scene_ = nullptr;
    ScaledXAxis* scale_x_ = nullptr;
    PianoScaleYAxis* scale_y_ = nullptr;
    std::shared_ptr<SingTrack> track_;
    std::shared_ptr<SingPattern> pattern_;
    int panel_count_ = 0;
    bool params_area_open_ = false;
    bool vibrato_overlay_ = false;
    bool pitch_mode_ = false;
    bool phoneme_mode_ = false;
    NoteDragOp* keyboard_move_op_ = nullptr;
    MidiInputOp* midi_input_op_ = nullptr;
    NoteGuideOp* note_guide_op_ = nullptr;
    // Items belong to the scene; the map only refers to them.
    QHash<const Note*, SingNoteItem*> items_;
    std::shared_ptr<Note> current_note_;
    double pointer_y_ = -1.0;
    // Scrolling done while a pattern opens must not overwrite its remembered view.
    bool restoring_view_ = false;
    // Enabled only while notes are selected.
    QList<QShortcut*> arrow_shortcuts_;
    bool shortcuts_ready_ = false;
    OpenPatternRoute open_pattern_route_;
    struct Opened {
        std::weak_ptr<SingTrack> track;
        std::weak_ptr<SingPattern> pattern;
    };
    // The patterns shown before the open one, the latest last.
    std::vector<Opened> opened_before_;
    // Belongs to the scene, like the note items.
    VoiceOutlineItem* voice_item_ = nullptr;
};

}  // namespace zerlin
