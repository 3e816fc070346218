/*
 * Runs the beginner tour as an overlay that dims the window around one highlighted area. Steps 1
 * to 5 are bubbles chained by OnNext. After step 5 the piano roll is asked for a note rectangle;
 * its answer starts the note lesson, and presses on the overlay then lead to the lyric lesson and
 * the final step. The flags note_lesson_, lyric_lesson_ and final_step_ tell mousePressEvent where
 * the tour stands. Every ending goes through closeEvent, which asks about the lesson notes if
 * needed and emits GuideFinish.
 */
#include "view/guide/beginner_guide_widget.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>

#include <array>
#include <utility>

#include "app/services/create_module_service.h"
#include "app/services/piano_module_service.h"
#include "audio/audio_control.h"
#include "view/dialog/op_sel_dialog.h"
#include "view/guide/guide_dialog.h"
#include "view/guide/internal/guide_painting.h"
#include "view/guide/note_guide_dialog.h"

namespace zerlin {

namespace {

// Holds untranslated source strings. QT_TRANSLATE_NOOP only marks them for extraction, and tr()
// looks them up when a bubble is built, so the static table does not depend on when a translator
// is installed.
struct TourStep {
    const char* title;
    const char* text;
    int arrow_side;
};

// Steps 1 to 6; step n shows anchor n - 1.
const std::array<TourStep, 6> kSteps{{
    {QT_TRANSLATE_NOOP("zerlin::BeginnerGuideWidget", "这里是 【播放区】 , 你可以"),
     QT_TRANSLATE_NOOP("zerlin::BeginnerGuideWidget",
                       "· 控制音频的播放、暂停、循环\n· 显示及调节播放指针所在时间和节拍信息"),
     guide::kArrowTop},
    {QT_TRANSLATE_NOOP("zerlin::BeginnerGuideWidget", "这里是【歌曲信息区】，你可以"),
     QT_TRANSLATE_NOOP("zerlin::BeginnerGuideWidget", "· 修改曲速、拍号、调号信息\n· 开启和关闭节拍器"),
     guide::kArrowTop},
    {QT_TRANSLATE_NOOP("zerlin::BeginnerGuideWidget", "这里是【歌手库】，你可以"),
     QT_TRANSLATE_NOOP("zerlin::BeginnerGuideWidget", "· 双击选择歌手，或拖拽头像对歌手进行替换"), guide::kArrowLeft},
    {QT_TRANSLATE_NOOP("zerlin::BeginnerGuideWidget", "这里是【轨道区】，你可以"),
     QT_TRANSLATE_NOOP("zerlin::BeginnerGuideWidget",
                       "· 对轨道进行静音、独唱、粘贴、复制、克隆、删除以及修改颜色\n· "
                       "右键音频，点击「升降调」可进行升降调操作"),
     guide::kArrowTop},
    {QT_TRANSLATE_NOOP("zerlin::BeginnerGuideWidget", "这里是 【钢琴卷帘区】, 你可以"),
     QT_TRANSLATE_NOOP("zerlin::BeginnerGuideWidget",
                       "· 在顶部工具栏编辑音符（点击选中、画笔、 "
                       "橡皮、分割图标可以进行编辑工具的切换）\n· 对歌曲进行参数调节\n· "
                       "右键左侧的钢琴键盘可以切换显示音名或唱名"),
     guide::kArrowBottom},
    {QT_TRANSLATE_NOOP("zerlin::BeginnerGuideWidget", "大功告成！恭喜你顺利通过新手\n教学，快点击播放听听效果吧"),
     QT_TRANSLATE_NOOP("zerlin::BeginnerGuideWidget", "你还可以点击音符右键，添加呼吸"), guide::kArrowTop},
}};

constexpr int kFinalStep = 6;
// The third press advances the note lesson wherever it lands, so missing the highlight cannot
// block the tour.
constexpr int kLessonPressLimit = 3;

}  // namespace

BeginnerGuideWidget::BeginnerGuideWidget(QWidget* parent) : QWidget(parent) {
    // Closing also deletes the overlay, so nothing that runs after the close may rely on it.
    setAttribute(Qt::WA_DeleteOnClose);
}

void BeginnerGuideWidget::StartGuide() {
    show();
    raise();
    ShowStep(1);
}

// Places a bubble beside the current highlight, so highlight_ must be set first. For step 5, a
// highlight at (100, 400) that is 600 wide and a bubble 150 high give the offset (300, 250),
// directly above the area.
QPoint BeginnerGuideWidget::BubblePosition(int step, QSize bubble) const {
    const QPoint origin = guide::ScreenOrigin(this);
    const QRect& r = highlight_;
    switch (step) {
        case 3:
            return origin + QPoint(r.x() + r.width(), r.y() + r.height() / 3);
        case 4:
            return origin + QPoint(r.x() + r.width() / 3, r.y() + r.height());
        case 5:
            return origin + QPoint(r.x() + r.width() / 3, r.y() - bubble.height());
        case kFinalStep:
            return origin + QPoint(r.x() - 110, r.y() + r.height() + 5);
        default:  // steps 1 and 2
            return origin + QPoint(r.x() + r.width() / 3, r.y() + r.height() + 5);
    }
}

QPoint BeginnerGuideWidget::LessonPosition(QSize bubble) const {
    return guide::ScreenOrigin(this) + QPoint(highlight_.x() - 90, highlight_.y() - bubble.height() - 5);
}

void BeginnerGuideWidget::ShowStep(int step) {
    // Steps count from 1 and the table from 0; `step` must lie between 1 and 6, as it is not
    // checked here.
    const TourStep& s = kSteps[static_cast<size_t>(step - 1)];
    highlight_ = AnchorAt(step - 1);
    auto* bubble = new GuideDialog(tr(s.title), tr(s.text), s.arrow_side, this, -1);
    bubble->set_step(step);
    bubble->move(BubblePosition(step, bubble->size()));
    connect(bubble, &GuideDialog::NextGuide, this, [this, step] { OnNext(step); });
    connect(bubble, &GuideDialog::CloseGuide, this, [this] { OnSkip(); });
    bubble_ = bubble;
    bubble->show();
    update();
}

void BeginnerGuideWidget::OnNext(int after_step) {
    if (bubble_ != nullptr) {
        bubble_->close();
    }
    // Step 5 leads into the interactive lesson, so the table's sixth entry is reached through
    // ShowFinalStep and not from here. The highlight's corner is passed on as the origin for the
    // note rectangle.
    if (after_step == 5) {
        StartNoteLesson(highlight_.topLeft());
        return;
    }
    // Carries the number of the step to come: leaving step 2 emits 3, leaving step 1 emits
    // nothing. Directly connected listeners have finished before ShowStep reads the next anchor.
    if (after_step >= 2) {
        emit NextGuide(after_step + 1);
    }
    ShowStep(after_step + 1);
}

void BeginnerGuideWidget::OnSkip() {
    if (bubble_ != nullptr) {
        bubble_->close();
    }
    close();
}

void BeginnerGuideWidget::StartNoteLesson(QPoint dock_origin) {
    dock_origin_ = dock_origin;
    waiting_note_rect_ = true;
    // The piano roll answers while the start signal is being emitted, so listen first.
    connect(CreateModuleService::GetInstance(), &CreateModuleService::SnGuideNoteRect, this,
            &BeginnerGuideWidget::SlGuideNoteRect, Qt::UniqueConnection);
    emit PianoModuleService::GetInstance()->StartNoteGuide();
}

void BeginnerGuideWidget::SlGuideNoteRect(QRect rect) {
    // Only the answer to our own start counts.
    if (!waiting_note_rect_) {
        return;
    }
    // Cleared at once, so later answers are ignored until another start.
    waiting_note_rect_ = false;
    lesson_placed_ = true;
    // The answer is relative to the dock: a rectangle at (40, 60) with the dock at (200, 300) is
    // highlighted at (240, 360).
    highlight_ = rect.translated(dock_origin_);
    note_lesson_ = true;
    update();
    auto* bubble = new NoteGuideDialog(0, this);
    bubble->move(LessonPosition(bubble->size()));
    note_bubble_ = bubble;
    bubble->show();
    // Accepting the bubble ends the whole tour. The close() call in mousePressEvent rejects the
    // dialog instead, so moving on to the next lesson does not trigger this.
    connect(bubble, &QDialog::accepted, this, &QWidget::close);
}

void BeginnerGuideWidget::StartLyricLesson() {
    lyric_lesson_ = true;
    // Only the top edge moves up, so the highlight grows. This comes before LessonPosition, which
    // places the bubble above the new top.
    highlight_.adjust(0, -kLessonLift, 0, 0);
    update();
    auto* bubble = new NoteGuideDialog(1, this);
    bubble->move(LessonPosition(bubble->size()));
    lyric_bubble_ = bubble;
    bubble->show();
    connect(bubble, &QDialog::accepted, this, &QWidget::close);
    emit PianoModuleService::GetInstance()->NoteGuideShowEditLyric();
}

void BeginnerGuideWidget::ShowFinalStep() {
    final_step_ = true;
    highlight_ = AnchorAt(kPlayButton);
    update();
    const TourStep& s = kSteps[kFinalStep - 1];
    auto* bubble = new GuideDialog(tr(s.title), tr(s.text), s.arrow_side, this, kFinalStep);
    bubble->move(BubblePosition(kFinalStep, bubble->size()));
    // Here the bubble's next button has no step to go to, so it ends the tour. lesson_placed_ is
    // still set, and closeEvent therefore asks about the notes.
    connect(bubble, &GuideDialog::NextGuide, this, [this] {
        if (bubble_ != nullptr) {
            bubble_->close();
        }
        close();
    });
    bubble_ = bubble;
    bubble->show();
}

// The else-if chain lets one press advance a single stage, even though StartLyricLesson sets its
// flag before note_lesson_ is cleared.
void BeginnerGuideWidget::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    if (note_lesson_) {
        ++press_count_;
        if (highlight_.contains(pos) || press_count_ >= kLessonPressLimit) {
            if (note_bubble_ != nullptr) {
                note_bubble_->close();
            }
            emit PianoModuleService::GetInstance()->InsertGuideNote();
            StartLyricLesson();
            press_count_ = 0;
            note_lesson_ = false;
        }
    } else if (lyric_lesson_) {
        // During the lyric lesson a press anywhere on the overlay moves on, unlike the final step,
        // which reacts only inside the highlight.
        if (lyric_bubble_ != nullptr) {
            lyric_bubble_->close();
        }
        ShowFinalStep();
        press_count_ = 0;
        lyric_lesson_ = false;
    } else if (final_step_) {
        if (highlight_.contains(pos)) {
            AudioControl::GetInstance()->SeekToTick(0);
            emit AudioControl::GetInstance()->ForcePlay();
            lesson_placed_ = false;  // the user plays the lesson: it stays to be heard
            close();
        }
    }
}

void BeginnerGuideWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    guide::PaintDimLayer(painter, size(), {highlight_});
    if (note_lesson_ || lyric_lesson_) {
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(highlight_);
    }
}

void BeginnerGuideWidget::closeEvent(QCloseEvent* event) {
    // Reading and clearing in one go means that a repeated close event does not ask twice.
    if (std::exchange(lesson_placed_, false)) {
        AskAboutLessonNotes();
    }
    emit GuideFinish();
    QWidget::closeEvent(event);
}

void BeginnerGuideWidget::AskAboutLessonNotes() {
    // The overlay goes with its close: the question belongs to the window below.
    auto* question = new OpSelDialog(tr("退出教学"),
                                     tr("教学中放进作品的《小星星》音符还在。要移除它们吗？移除后作品回到教学之前的样子，"
                                        "曲速也一并恢复。"),
                                     parentWidget());
    question->setObjectName(QStringLiteral("lesson_notes_question"));
    question->SetButtonTexts(tr("移除"), tr("保留"));
    // The question itself is the connection's context, because the overlay may be deleted before
    // the user answers. Any result other than Accepted keeps the notes.
    connect(question, &QDialog::finished, question, [](int result) {
        if (result == QDialog::Accepted) {
            emit PianoModuleService::GetInstance()->RemoveGuideNotes();
        }
    });
    // open() returns at once, so the overlay finishes closing while the question is still on
    // screen.
    question->open();
}

}  // namespace zerlin
