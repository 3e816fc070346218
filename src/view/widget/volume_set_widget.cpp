/*
 * Draws a fader over two level meters and carries each change of volume through to the model, the
 * audio engine and the undo history. Every edit, dragged or typed, takes the same path: BeginEdit
 * notes the old volume, ApplyVolume writes the new one as often as needed, and EndEdit pushes a
 * single command if the two differ. Without a track, the same path works on the master volume. The
 * meter levels are separate from the volume and only affect painting.
 */
#include "view/widget/volume_set_widget.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "audio/audio_bridge.h"
#include "document/document.h"
#include "document/model_notice.h"
#include "edit/command/master_volume_changed_command.h"
#include "edit/command/track_volume_command.h"
#include "view/theme/palette.h"
#include "view/widget/decibel_scale.h"
#include "view/widget/focus_clear_line_edit.h"
#include "view/widget/locked_edit.h"
#include "view/widget/widget_value_indicator.h"
#include "works/bean/track.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

constexpr double kVolumeBubbleOffset = 20;

// Turns a linear amplitude into decibels: 1.0 gives 0 dB and 0.5 about -6 dB. The cut-off keeps
// zero away from the logarithm and joins up with it, since 0.00001 is itself -100 dB.
double LevelDb(float level) { return level > 0.00001f ? 20.0 * std::log10(level) : -100.0; }

}  // namespace

VolumeSetWidget::VolumeSetWidget(Document& document, QObject* owner, std::shared_ptr<Track> track, QWidget* parent)
    : QWidget(parent), document_(document), owner_(owner), track_(std::move(track)) {
    setFixedHeight(18);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only the master fader listens for model changes here. With `this` as the context, the
    // connection ends with the widget.
    if (!track_) {
        connect(&document_, &Document::Changed, this, [this](const ModelNotice& notice) {
            if (notice.what == ModelNotice::What::kMasterVolumeChanged) {
                update();
            }
        });
    }
}

// The drag bubble and the typing field are made on first use: a window holds a fader, a knob and
// a reverb bar per track, and most of them are never dragged or typed into.
WidgetValueIndicator* VolumeSetWidget::bubble() {
    if (bubble_ == nullptr) {
        bubble_ = new WidgetValueIndicator(this);
    }
    return bubble_;
}

FocusClearLineEdit* VolumeSetWidget::line_edit() {
    if (line_edit_ == nullptr) {
        line_edit_ = new FocusClearLineEdit(this);
        line_edit_->setGeometry(0, 0, 40, 12);
        connect(line_edit_, &FocusClearLineEdit::CommitValue, this, &VolumeSetWidget::CommitTyped);
    }
    return line_edit_;
}

void VolumeSetWidget::SetLevels(float left, float right) {
    left_level_ = left;
    right_level_ = right;
    update();
}

QSize VolumeSetWidget::sizeHint() const { return {80, 18}; }

// Without a track or an open work the fader reads 0 dB.
float VolumeSetWidget::ModelVolume() const {
    if (track_) {
        return track_->volume();
    }
    const auto work = document_.work();
    return work ? work->master().volume() : 0.0f;
}

float VolumeSetWidget::Value() const { return editing_ ? edit_value_ : ModelVolume(); }

double VolumeSetWidget::PixelToDb(int x) const { return DecibelScale::ForFader(width()).PixelToDb(x); }

int VolumeSetWidget::DbToPixel(double db) const { return DecibelScale::ForFader(width()).DbToPixel(db); }

// The 14 px handle ends at the level's pixel: a level at x = 50 gives a = 43 and a handle from 36
// to 50. The lower bound keeps part of it within reach at the quiet end.
QRectF VolumeSetWidget::HandleRect() const {
    const int a = std::max(DbToPixel(Value()) - 7, 3);
    return {a - 7.0, 0.0, 14.0, 18.0};
}

void VolumeSetWidget::ApplyVolume(float db) {
    // The drag writes the live model; its command comes at the end of the edit.
    if (track_) {
        LockedEdit(document_, [&] { track_->set_volume(db); });
        AudioBridge::GetInstance()->ModifyTrack(track_);
    } else {
        if (const auto work = document_.work()) {
            LockedEdit(document_, [&] { work->master().set_volume(db); });
        }
        // This call carries no level, so the model is written before it.
        AudioBridge::GetInstance()->ModifyMasterVolume();
    }
    edit_value_ = db;
}

void VolumeSetWidget::BeginEdit() {
    if (editing_) {
        return;
    }
    editing_ = true;
    // Read before anything is written, as this is the volume that undo returns to.
    value_before_edit_ = ModelVolume();
    // Writes the same volume back to fill edit_value_; without it Value() would show the number
    // left by the previous edit.
    ApplyVolume(value_before_edit_);
}

void VolumeSetWidget::EndEdit() {
    if (!editing_) {
        return;
    }
    // From here on Value() reads the model again. A release that follows a double click finds this
    // flag already false and returns above.
    editing_ = false;
    // A click on the handle or a typed same value changes nothing: no step in the history.
    if (ModelVolume() == value_before_edit_) {
        return;
    }
    QUndoCommand* command;
    if (track_) {
        auto* volume = new TrackVolumeCommand(document_, track_);
        // The model already holds the new volume by now, so the old one can only come from the
        // value saved in BeginEdit.
        volume->SetOldVolume(value_before_edit_);
        volume->SetNewVolume(ModelVolume());
        command = volume;
    } else {
        auto* master = new MasterVolumeChangedCommand(document_);
        master->SetOldVolume(value_before_edit_);
        master->SetNewVolume(ModelVolume());
        command = master;
    }
    document_.Execute(command);
}

void VolumeSetWidget::mousePressEvent(QMouseEvent* event) {
    pressed_ = true;
    BeginEdit();
    // A press on the handle leaves the volume alone, so grabbing it does not shift the level; a
    // press beside it jumps there.
    if (!HandleRect().contains(event->position())) {
        ApplyVolume(static_cast<float>(PixelToDb(static_cast<int>(event->position().x()))));
    }
    bubble()->SetText(QString::number(Value(), 'f', 1));
    bubble()->PlaceUnder(this, event->globalPosition(), kVolumeBubbleOffset);
    bubble()->show();
    update();
}

void VolumeSetWidget::mouseMoveEvent(QMouseEvent* event) {
    // A double click does not set pressed_, so moving before its second release does not drag the
    // fader.
    if (!pressed_) {
        return;
    }
    const int x = static_cast<int>(event->position().x());
    ApplyVolume(static_cast<float>(PixelToDb(x)));
    bubble()->SetText(x < 2 ? QStringLiteral("-∞") : QString::number(Value(), 'f', 1));
    bubble()->PlaceUnder(this, event->globalPosition(), kVolumeBubbleOffset);
    update();
}

void VolumeSetWidget::mouseReleaseEvent(QMouseEvent* /*event*/) {
    pressed_ = false;
    EndEdit();
    if (bubble_ != nullptr) {
        bubble_->hide();
    }
}

void VolumeSetWidget::mouseDoubleClickEvent(QMouseEvent* /*event*/) {
    line_edit()->setText(QString::number(Value(), 'f', 1));
    line_edit()->show();
    line_edit()->setFocus();
    line_edit()->selectAll();
}

void VolumeSetWidget::CommitTyped(const QString& text) {
    line_edit_->hide();
    const double db = DecibelScale::Clamp(text.toDouble());  // not a number reads as 0 dB
    // The typed value goes through the same three steps as a drag and so makes one undo step.
    BeginEdit();
    ApplyVolume(static_cast<float>(db));
    EndEdit();
    update();
}

void VolumeSetWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    const QColor grey = theme::Colour(THEME_BORDER);

    painter.setPen(QPen(grey, 1));
    painter.setBrush(theme::Colour(THEME_BASE));
    painter.drawRoundedRect(QRectF(1, 2, w - 2, h - 4), 6, 6);

    painter.setPen(Qt::NoPen);
    painter.setBrush(grey);
    // A thin mark at 82.5 % of the width, cut to a whole pixel: x = 82 at a width of 100.
    painter.drawRect(QRectF(static_cast<int>(w * 0.825), 2, 1, h - 4));

    bool silenced = false;
    if (track_) {
        const auto work = document_.work();
        silenced = work && work->IsTrackSilenced(track_);
    }
    if (silenced) {
        painter.setBrush(theme::Colour(THEME_HANDLE));
    } else {
        // The gradient spans the widget and not the lit bar, so a colour belongs to a position: a
        // quiet level shows only the low end, and the high colour appears near the right.
        QLinearGradient gradient(3, 0, w - 17, h);
        gradient.setColorAt(0, theme::Colour(THEME_METER_LOW));
        gradient.setColorAt(0.0267, theme::Colour(THEME_METER_LOW));
        gradient.setColorAt(0.8802, theme::Colour(THEME_METER_MID));
        gradient.setColorAt(1, theme::Colour(THEME_METER_HIGH));
        painter.setBrush(gradient);
    }
    // At the fixed height of 18 the bars sit at y = 6 and y = 10, each 2 px tall.
    painter.drawRect(QRectF(3, h / 2 - 3, DbToPixel(LevelDb(left_level_)), 2));
    painter.drawRect(QRectF(3, h / 2 + 1, DbToPixel(LevelDb(right_level_)), 2));

    // The lamp lights when either channel is over full scale and holds no memory: the next
    // SetLevels call with both at or below 1.0 puts it out.
    if (left_level_ > 1.0f || right_level_ > 1.0f) {
        painter.setBrush(theme::Colour(THEME_METER_HIGH));
        painter.drawRoundedRect(QRectF(w - 13, 5, 8, 8), 1, 1);
    }

    // Drawn last so that the handle lies over the meters.
    const int c = std::max(DbToPixel(Value()) - 7, 6);
    painter.setPen(QPen(theme::Colour(THEME_PANEL_SIDE), 2));
    painter.setBrush(theme::Colour(THEME_TEXT_LIGHT));
    painter.drawEllipse(QRectF(c - 7, 1, 14, h - 2));
}

}  // namespace zerlin
