/*
 * Paints a vertical piano keyboard, labels it and sounds the key under the pointer. Mouse moves
 * store the pointer height in PianoState and ask the view to update the hover key, while MIDI
 * signals fill the list of held keys; painting merges the two through IsHighlighted. A single mode
 * flag decides whether the labels are note names or scale degrees. Wheel input is passed on
 * through the signals of the vertical axis, not handled here.
 */
#include "view/piano/piano_roll_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <array>
#include <cmath>

#include "audio/audio_bridge.h"
#include "document/document.h"
#include "models/model_provider.h"
#include "view/editor/piano_scale_y_axis.h"
#include "view/editor/time_scale_widget.h"
#include "view/piano/piano_state.h"
#include "view/piano/piano_widget.h"
#include "view/theme/palette.h"
#include "view/widget/menu_set_roll.h"
#include "works/bean/sing_track.h"
#include "works/bean/tone.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

constexpr int kWidth = 83;
// One pixel less than kWidth, so the outer half of the 2-pixel outline still fits in the widget.
constexpr int kWhiteKeyWidth = 82;
constexpr int kBlackKeyWidth = 50;
// Right | HCenter | VCenter, the alignment the degree labels are drawn with.
constexpr int kDegreeAlignment = 0x86;
const std::array<const char*, 12> kNoteNames{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// Indexed by pitch class, as ScaleDegree returns the position of the match as the tonic. The
// spelling counts: a key named with a plain # does not match, since the table uses ♭ and ♯.
const std::array<const char*, 12> kKeyNames{"C", "D♭", "D", "E♭", "E", "F", "F♯", "G", "A♭", "A", "B♭", "B"};
constexpr std::array<int, 7> kWhiteClasses{0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kMajorSteps{0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kMinorSteps{0, 2, 3, 5, 7, 8, 10};

bool IsBlackClass(int pitch_class) {
    return pitch_class == 1 || pitch_class == 3 || pitch_class == 6 || pitch_class == 8 || pitch_class == 10;
}

}  // namespace

PianoRollWidget::PianoRollWidget(PianoState* controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without tracking, Qt sends moves only while a button is down, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    // 0, which is also the default, selects note names; the menu's SetRollType uses the same
    // coding.
    note_name_mode_ = ModelProvider::GetInstance()->GetSettingInt("preferences", "preferences_roll_type", 0) == 0;
    AudioControl* transport = AudioControl::GetInstance();
    connect(transport, &AudioControl::MidiInput, this, &PianoRollWidget::OnMidiInput);
    connect(transport, &AudioControl::MidiRecordStatus, this, &PianoRollWidget::OnMidiRecordStatus);
}

double PianoRollWidget::RowHeight() const { return controller_->RowHeight(); }

QSize PianoRollWidget::sizeHint() const {
    return QSize(kWidth, static_cast<int>(PianoScaleYAxis::kRows * RowHeight()));
}

void PianoRollWidget::SetHoverKey(int key) {
    hover_key_ = key;
    update();
}

void PianoRollWidget::SetNoteNameMode(bool on) {
    note_name_mode_ = on;
    update();
}

QString PianoRollWidget::NoteName(int pitch) {
    // Shifting by 11 makes the division round down for negative pitches: -1 gives (-12) / 12 - 1 =
    // -2, so the name is "B-2".
    const int octave = pitch >= 0 ? pitch / 12 - 1 : (pitch - 11) / 12 - 1;
    const int pitch_class = ((pitch % 12) + 12) % 12;
    return QString::fromLatin1(kNoteNames[pitch_class]) + QString::number(octave);
}

int PianoRollWidget::ScaleDegree(int pitch, const QString& key_name) {
    int tonic = 0;
    bool major = true;
    // "-" skips the parsing and keeps the defaults, so it is numbered as C major.
    if (key_name != QStringLiteral("-")) {
        QString name = key_name;
        name.remove(QStringLiteral("大调"));
        name.remove(QStringLiteral("小调"));
        tonic = -1;
        for (int i = 0; i < static_cast<int>(kKeyNames.size()); ++i) {
            if (name == QString::fromUtf8(kKeyNames[i])) {
                tonic = i;
                break;
            }
        }
        // The second to last character tells the mode: "G大调" has 大 there and is major, and any
        // other character means minor.
        major = key_name.size() >= 2 && key_name.at(key_name.size() - 2) == QChar(u'大');
    }
    if (tonic < 0) {
        // An unknown key name has no scale to number.
        return -1;
    }
    // Semitones above the tonic, wrapped into 0..11. For pitch 60 in "A小调" this is 0 - 9 = -9,
    // then 3, which is the third entry of kMinorSteps, so the degree is 3.
    int r = ((pitch % 12) + 12) % 12 - tonic;
    if (r < 0) {
        r += 12;
    }
    const auto& steps = major ? kMajorSteps : kMinorSteps;
    for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
        if (steps[i] == r) {
            return i + 1;
        }
    }
    return -1;
}

void PianoRollWidget::OnMidiInput(int key, bool on) {
    // No painted key has pitch -1, so the hover highlight goes out and the MIDI keys stand alone.
    hover_key_ = -1;
    if (on) {
        // A repeated key-on must not add a second entry, since held_keys() exposes the list.
        if (!held_keys_.contains(key)) {
            held_keys_.append(key);
        }
    } else {
        held_keys_.removeAll(key);
    }
    update();
}

void PianoRollWidget::OnMidiRecordStatus(AudioControl::MidiRecordType /*status*/) {
    hover_key_ = -1;
    // The held keys are dropped whatever the status is, so a key whose release has not come yet
    // does not stay lit. A late release then finds nothing to remove.
    held_keys_.clear();
    update();
}

bool PianoRollWidget::IsHighlighted(int pitch) const { return pitch == hover_key_ || held_keys_.contains(pitch); }

QColor PianoRollWidget::HighlightColour() const {
    return controller_->track() ? QColor(controller_->track()->color()) : theme::Colour(THEME_TRACK_FALLBACK);
}

QString PianoRollWidget::KeyNameAtPlayPosition() const {
    const auto work = controller_->document().work();
    if (!work) {
        return QStringLiteral("-");
    }
    const auto tone = work->GetToneByTick(AudioControl::GetInstance()->GetPosTick());
    return tone ? tone->tone() : QStringLiteral("-");
}

void PianoRollWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const double h = RowHeight();
    // Seven white keys share the height of twelve pitch rows: with rows of 14 pixels a white key
    // is 24 high, and 7 * 24 = 12 * 14.
    const double w = h * 12 / 7;
    const double bottom = static_cast<int>(128 * h);
    const QColor key_line = theme::Colour(THEME_PATTERN_INK);
    painter.setPen(QPen(key_line, 2));
    painter.setBrush(theme::Colour(THEME_TEXT_KEY));
    // Stays unset in note name mode, where PaintKey does not read it.
    QString key_name;
    if (!note_name_mode_) {
        QFont font = painter.font();
        font.setPointSize(8);
        painter.setFont(font);
        key_name = KeyNameAtPlayPosition();
    }
    const QColor highlight = HighlightColour();

    for (int i = 0; i < 76; ++i) {
        // i counts white keys from the bottom: i = 10 is class 5 one octave up, so pitch 17.
        const int pitch = kWhiteClasses[i % 7] + 12 * (i / 7);
        const QRectF rect(0, bottom - (i + 1) * w, kWhiteKeyWidth, w);
        PaintKey(painter, rect, pitch, false, key_name, highlight);
    }

    painter.setPen(Qt::black);
    painter.setOpacity(1);
    for (int pitch = 0; pitch < 128; pitch += 12) {
        if (note_name_mode_) {
            // The text ends at x 78 and 4 pixels above the key's lower edge, the corner PaintKey
            // uses for a highlighted white key, so both labels of a lit C coincide.
            painter.drawText(QRectF(0, (128 - pitch) * h - 2 * h, 78, 2 * h - 4), Qt::AlignRight | Qt::AlignBottom,
                             NoteName(pitch));
        } else {
            // A C row holds no black key, so the loop below does not paint over this label, and
            // the degree has its place further right.
            painter.drawText(QRectF(0, (127 - pitch) * h, 50, h), Qt::AlignCenter, NoteName(pitch));
        }
    }

    painter.setBrush(key_line);
    painter.setPen(QPen(key_line, 2));
    // Black keys come after the white ones because they overlap them; they are one pitch row high,
    // unlike the white keys.
    for (int pitch = 0; pitch < 128; ++pitch) {
        if (!IsBlackClass(pitch % 12)) {
            continue;
        }
        const QRectF rect(0, (127 - pitch) * h, kBlackKeyWidth, h);
        PaintKey(painter, rect, pitch, true, key_name, highlight);
    }

    painter.setPen(Qt::NoPen);
    painter.setOpacity(0.3);
    painter.setBrush(Qt::black);
    // Darkens pitches 96 and up, then 23 and down. What stays bright is 24..95, the range
    // PianoScene leaves unshaded with kLowestKey and kHighestKey.
    painter.drawRect(QRectF(0, 0, width(), 32 * h));
    painter.drawRect(QRectF(0, 104 * h, width(), height() - 104 * h));
}

void PianoRollWidget::PaintKey(QPainter& painter, const QRectF& rect, int pitch, bool black, const QString& key_name,
                               const QColor& highlight) const {
    painter.drawRect(rect);
    // The body above uses the pen and brush paintEvent set once before its loop. Saving and
    // restoring them keeps a highlight or text colour from leaking into the next key.
    painter.save();
    if (IsHighlighted(pitch)) {
        painter.setBrush(highlight);
        painter.drawRect(rect);
        if (note_name_mode_) {
            painter.setPen(Qt::black);
            if (black) {
                painter.drawText(rect.adjusted(0, 0, -4, 0), kDegreeAlignment, NoteName(pitch));
            } else {
                painter.drawText(rect.adjusted(0, 0, -4, -4), Qt::AlignRight | Qt::AlignBottom, NoteName(pitch));
            }
        }
    }
    if (!note_name_mode_) {
        const int degree = ScaleDegree(pitch, key_name);
        if (degree != -1) {
            painter.setPen(black ? Qt::white : Qt::black);
            painter.drawText(rect.adjusted(0, 0, -10, 0), kDegreeAlignment, QString::number(degree));
        }
    }
    painter.restore();
}

void PianoRollWidget::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    PianoWidget* view = controller_->view();
    if (view != nullptr) {
        // The view moves this widget as it scrolls, so the height is taken in parent coordinates,
        // less the height of the time scale.
        const QPoint in_view = mapToParent(event->position().toPoint());
        controller_->set_pointer_y(in_view.y() - view->GetTimeScaleWidget()->height());
        // Runs before the playback below, so a new hover key is the one heard while dragging
        // across the keys.
        view->UpdateHoverKey();
    }
    if (pressed_) {
        AudioBridge::GetInstance()->PlayPianoKey(hover_key_);
    }
}

void PianoRollWidget::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    pressed_ = true;
    AudioBridge::GetInstance()->PlayPianoKey(hover_key_);
}

void PianoRollWidget::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    if (event->button() == Qt::RightButton) {
        auto* menu = new MenuSetRoll(this);
        connect(menu, &MenuSetRoll::SetRollType, this, [this](int type) { SetNoteNameMode(type == 0); });
        menu->move(QCursor::pos());
        menu->show();
    }
}

void PianoRollWidget::wheelEvent(QWheelEvent* event) {
    QWidget::wheelEvent(event);
    PianoScaleYAxis* axis = controller_->scale_y();
    if (axis == nullptr) {
        return;
    }
    // Needs exactly Ctrl and Shift. Otherwise a purely vertical turn scrolls, and one with a
    // horizontal part, such as (15, 120), emits nothing.
    if (event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
        emit axis->OtherWidgetScaleYChanged(event->angleDelta().y(), mapToParent(event->position()));
    } else if (event->angleDelta().x() == 0 && event->angleDelta().y() != 0) {
        // Qt owns the event and it is valid only during this call, so receivers must not be
        // connected through a queue.
        emit axis->OtherWidgetScrollChanged(event);
    }
}

}  // namespace zerlin
