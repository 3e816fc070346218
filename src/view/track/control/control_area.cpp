/*
 * Stacks the four lane headers and animates their heights. The total height lives in the shared y
 * axis, not in this widget: animations write it there, and the axis's TrackHeightChanged signal
 * brings it back as the widget's fixed height. The context menu switches single lanes on and off,
 * saving each choice in the settings and animating the lane's header alongside the whole area.
 */
#include "view/track/control/control_area.h"

#include <QAction>
#include <QCursor>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "models/model_provider.h"
#include "view/editor/track_scale_y_axis.h"
#include "view/track/control/control_area_height.h"
#include "view/track/control/lane_header.h"
#include "view/track/track_state.h"
#include "view/widget/zl_menu.h"

namespace zerlin {

namespace {

// Lane settings and menu entries in the stacking order: marker, tempo, time signature, key.
constexpr const char* kLaneSettings[4] = {"preferences_mark_track", "preferences_tempo_track",
                                          "preferences_beat_track", "preferences_tone_track"};
// Indexes must line up with kLaneSettings and with the headers array in ToggleLane: lane 2 is the
// beat setting, this list's third entry and beat_area_.
constexpr const char* kLaneEntries[4] = {"标记", " 曲速", " 拍号", " 调号"};

// Returns the animation not yet started, so the caller can connect its handler first and then
// start it with DeleteWhenStopped. The owner deletes it if the widget goes earlier.
QVariantAnimation* StartHeightAnimation(QWidget* owner, int from, int to) {
    auto* animation = new QVariantAnimation(owner);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(ControlArea::kAnimationMs);
    animation->setEasingCurve(QEasingCurve::InCubic);
    return animation;
}

}  // namespace

ControlArea::ControlArea(TrackState* state, QWidget* parent)
    : QWidget(parent),
      mark_area_(nullptr),
      tempo_area_(nullptr),
      beat_area_(nullptr),
      tone_area_(nullptr),
      state_(state),
      y_axis_(state->GetTrackHeightScale()) {
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("zerlin__ControlArea"));
    }
    setWindowTitle(QStringLiteral("ControlArea"));
    resize(400, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mark_area_ = new MarkArea(state, this);
    tempo_area_ = new TempoArea(state, this);
    beat_area_ = new BeatArea(state, this);
    tone_area_ = new ToneArea(state, this);
    // The order here is the order on screen, top to bottom.
    for (QWidget* header : {static_cast<QWidget*>(mark_area_), static_cast<QWidget*>(tempo_area_),
                            static_cast<QWidget*>(beat_area_), static_cast<QWidget*>(tone_area_)}) {
        layout->addWidget(header);
    }
    // Without an axis nothing below is connected, and the other methods check for null before
    // using it.
    if (y_axis_ == nullptr) {
        return;
    }
    connect(y_axis_, &TrackScaleYAxis::TrackHeightChanged, this,
            [this] { setFixedHeight(static_cast<int>(y_axis_->control_area_height())); });
    connect(state, &TrackState::SnOpenControlArea, this, [this](bool open) {
        // The full height is fetched at each signal, so a lane switched since the last time
        // counts. At a height of 128, opening runs from 0 to 128 and closing from 128 to 0.
        const int height = GetControlAreaHeight(true);
        AnimateAreaHeight(open ? 0 : height, open ? height : 0);
    });
    // Comes after the connections, so a height signal raised by this first value already reaches
    // setFixedHeight.
    y_axis_->SetControlAreaHeight(static_cast<float>(GetControlAreaHeight(false)));
}

// 128 is four lanes of 32 pixels, the step AnimateLaneHeader and ToggleLane use.
QSize ControlArea::sizeHint() const { return {width(), 128}; }

void ControlArea::AnimateAreaHeight(int from, int to) {
    QVariantAnimation* animation = StartHeightAnimation(this, from, to);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (y_axis_ != nullptr) {
            y_axis_->SetControlAreaHeight(static_cast<float>(value.toInt()));
        }
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ControlArea::AnimateLaneHeader(QWidget* header, bool show) {
    QVariantAnimation* animation = StartHeightAnimation(this, show ? 0 : 32, show ? 32 : 0);
    // The header is the connection's context, so a destroyed header is no longer called.
    connect(animation, &QVariantAnimation::valueChanged, header,
            [header](const QVariant& value) { header->setFixedHeight(value.toInt()); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ControlArea::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) {
        ShowLaneMenu();
    }
}

void ControlArea::ShowLaneMenu() {
    ModelProvider* settings = ModelProvider::GetInstance();
    bool shown[4];
    for (int lane = 0; lane < 4; ++lane) {
        shown[lane] = settings->GetSettingBool("preferences", kLaneSettings[lane], true);
    }
    auto* menu = new ZLMenu(this, 1);
    menu->setFixedWidth(85);
    for (int lane = 0; lane < 4; ++lane) {
        QAction* action = menu->addAction(tr(kLaneEntries[lane]));
        action->setCheckable(true);
        action->setChecked(shown[lane]);
        // Captures a copy of the states as they were when the menu opened. ToggleLane needs these
        // old values, since the action's own check mark has already flipped when triggered fires.
        connect(action, &QAction::triggered, this, [this, lane, shown] { ToggleLane(lane, shown); });
    }
    menu->move(QCursor::pos());
    menu->show();
}

void ControlArea::ToggleLane(int lane, const bool (&shown)[4]) {
    bool other_shown = false;
    for (int other = 0; other < 4; ++other) {
        other_shown = other_shown || (other != lane && shown[other]);
    }
    // With only lane 1 shown, clicking lane 1 ends here: its setting stays on. With lanes 0 and 1
    // shown, clicking lane 1 goes on and hides it.
    if (shown[lane] && !other_shown) {
        // Hiding the last lane would leave an empty area: close the whole area instead.
        emit state_->SnClickControlAreaButton();
        return;
    }
    QWidget* headers[4] = {mark_area_, tempo_area_, beat_area_, tone_area_};
    // Saved before SnControlAreaTypeChanged is emitted, so a listener that reads the settings
    // finds the new state.
    ModelProvider::GetInstance()->SetSetting("preferences", kLaneSettings[lane], !shown[lane]);
    AnimateLaneHeader(headers[lane], !shown[lane]);
    const int height = y_axis_ != nullptr ? static_cast<int>(y_axis_->control_area_height()) : 0;
    emit state_->SnControlAreaTypeChanged();
    // shown[lane] is the state before the click, so true means the lane is leaving: 128 goes to
    // 96, and showing it again goes from 96 to 128. Duration and curve match the header's
    // animation, so both move together.
    AnimateAreaHeight(height, shown[lane] ? height - 32 : height + 32);
}

}  // namespace zerlin
