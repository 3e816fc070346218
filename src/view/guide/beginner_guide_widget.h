#pragma once
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "view/guide/guide_dialog.h"
#include "view/guide/note_guide_dialog.h"

namespace zerlin {

/// The beginner tour: a dim overlay over the whole editing window that leaves one area bright
/// while a bubble explains it. Five areas in turn, then a two-part note lesson in the piano roll,
/// then a last step that plays the work from its start. GUI thread only.
class BeginnerGuideWidget final : public QWidget {
    Q_OBJECT
public:
    /// Indexes into `anchor_list`, in the parent's coordinates.
    enum Anchor { kPlayArea, kSongInfo, kSingerDock, kTrackArea, kPianoDock, kPlayButton, kAnchorCount };
    static constexpr int kLessonLift = 35;

    explicit BeginnerGuideWidget(QWidget* parent = nullptr);

    /// Filled by the creator before StartGuide().
    QList<QRect> anchor_list;

    /// Shows the overlay and the first step.
    void StartGuide();

    QRect highlight() const { return highlight_; }
    bool in_note_lesson() const { return note_lesson_; }
    bool in_lyric_lesson() const { return lyric_lesson_; }
    bool in_final_step() const { return final_step_; }
    /// The bubble of the running step (null before the first and during the lesson).
    GuideDialog* current_bubble() const { return bubble_; }
    NoteGuideDialog* note_bubble() const { return note_bubble_; }
    NoteGuideDialog* lyric_bubble() const { return lyric_bubble_; }

signals:
    void NextGuide(int step);
    void GuideFinish();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowStep(int step);
    void OnNext(int after_step);
    void OnSkip();
    void StartNoteLesson(QPoint dock_origin);
    void SlGuideNoteRect(QRect rect);
    void StartLyricLesson();
    void ShowFinalStep();
    /// The lesson's notes stay in the user's work unless the user says otherwise.
    void AskAboutLessonNotes();
    QRect AnchorAt(int index) const { return anchor_list.value(index); }
    /// Bubble's top-left on screen for a step's placement rule.
    QPoint BubblePosition(int step, QSize bubble) const;
    QPoint LessonPosition(QSize bubble) const;

    QRect highlight_;
    bool note_lesson_ = false;
    bool lyric_lesson_ = false;
    bool final_step_ = false;
    bool waiting_note_rect_ = false;
    bool lesson_placed_ = false;  // the piano roll holds the lesson's material
    QPoint dock_origin_;
    int press_count_ = 0;
    QPointer<GuideDialog> bubble_;
    QPointer<NoteGuideDialog> note_bubble_;
    QPointer<NoteGuideDialog> lyric_bubble_;
};

}  // namespace zerlin
