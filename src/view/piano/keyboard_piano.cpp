/*
 * A frameless on-screen piano played with the mouse or the letter keys. Both inputs find a key
 * index, WhitePitch or BlackPitch turns it into a pitch using octave_, and NoteOn and NoteOff
 * report it. Held letter keys are kept in held_white_ and held_black_, the mouse key in
 * mouse_white_ or mouse_black_, and paintEvent colours the keys from these. NoteOff works its
 * pitch out again from octave_, so the octave must not change while a note sounds. key_held_ and
 * mouse_held_ stop one input from starting notes while the other is in use.
 */
#include "view/piano/keyboard_piano.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/log_line.h"
#include "view/theme/palette.h"

namespace zerlin {

namespace {

// Semitones above 12 x octave, by key index; 0 marks the unplayable outermost keys.
constexpr std::array<int, KeyboardPiano::kWhiteKeys> kWhiteOffsets{0, 19, 21, 23, 24, 26, 28, 29, 31, 33, 35, 36, 0};
// The same scheme for the black keys: index 1 is 20, between white keys 1 and 2 at 19 and 21. No
// entry falls between 23 and 24 or between 28 and 29, where a piano has no black key.
constexpr std::array<int, KeyboardPiano::kBlackKeys> kBlackOffsets{0, 20, 22, 25, 27, 30, 32, 34, 0};
// The white key each black key sits after.
constexpr std::array<int, KeyboardPiano::kBlackKeys> kBlackSlots{1, 2, 3, 5, 6, 8, 9, 10, 12};

const QColor kActive = theme::Colour(THEME_ACCENT);

}  // namespace

KeyboardPiano::KeyboardPiano(QWidget* parent) : QDialog(parent) {
    // White keys are 45 wide at a step of 46, which leaves a one-pixel gap: key 1 covers x 106 to
    // 150 and key 2 starts at 152.
    for (int i = 0; i < kWhiteKeys; ++i) {
        white_keys_.append(QRect(60 + 46 * i, 80, 45, 90));
    }
    for (int j = 0; j < kBlackKeys; ++j) {
        // Slot 2 gives x 140 to 164, across the gap between white keys 1 and 2.
        black_keys_.append(QRect(46 * kBlackSlots[static_cast<size_t>(j)] + 48, 80, 25, 50));
    }
    for (int k = 0; k < 4; ++k) {
        bars_.append(QRect(196 + 82 * k, 300, 72, 5));
        bar_targets_.append(QRect(196 + 82 * k, 290, 72, 25));
    }
    BuildLayout();
}

KeyboardPiano::~KeyboardPiano() { ZL_LOG_DEBUG("LOG_CAT_CREATE") << "exit key board piano"; }

void KeyboardPiano::BuildLayout() {
    setWindowTitle(QStringLiteral("屏幕键盘"));
    setFixedSize(720, 360);
    // Without a system title bar the window is moved by the drag in mouseMoveEvent.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral("QDialog {    background-color: " THEME_PANEL ";}"));
    title_bar_ = new QWidget(this);
    title_bar_->setFixedHeight(30);
    title_bar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    title_bar_->setStyleSheet(
        QStringLiteral("QWidget {    background-color: " THEME_HEAD_BAR ";    padding-left: 5px;    border: none;}"));
    close_button_ = new QPushButton(title_bar_);
    close_button_->setIcon(QIcon(QStringLiteral(":/img/params/close_params_default")));
    title_label_ = new QLabel(QStringLiteral("屏幕键盘"), title_bar_);
    title_label_->setStyleSheet(QStringLiteral("QLabel {    color: white;}"));
    auto* bar_layout = new QHBoxLayout(title_bar_);
    bar_layout->setSpacing(0);
    bar_layout->setContentsMargins(0, 0, close_button_->width(), 0);
    bar_layout->addWidget(close_button_, 1, Qt::AlignLeft);
    bar_layout->addWidget(title_label_, 1, Qt::AlignLeft | Qt::AlignVCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title_bar_, 0, Qt::AlignTop);
    connect(close_button_, &QPushButton::clicked, this, &KeyboardPiano::CloseKeyboard);
}

void KeyboardPiano::CloseKeyboard() {
    hide();
    emit KeyboardHide();
}

// With octave_ 2, index 4 gives 24 + 24 = 48, the key that paintEvent labels C3. The two outermost
// keys give -1.
int KeyboardPiano::WhitePitch(int index) const {
    return index >= 1 && index <= 11 ? 12 * octave_ + kWhiteOffsets[static_cast<size_t>(index)] : -1;
}

int KeyboardPiano::BlackPitch(int index) const {
    return index >= 1 && index <= 7 ? 12 * octave_ + kBlackOffsets[static_cast<size_t>(index)] : -1;
}

bool KeyboardPiano::AnyKeyHeld() const {
    return std::find(held_white_.begin(), held_white_.end(), true) != held_white_.end() ||
           std::find(held_black_.begin(), held_black_.end(), true) != held_black_.end();
}

// The home row plays white keys and the row above it black ones. R and U are left out because no
// black key lies between the keys of D and F or of H and J. Callers take a negative index as no
// piano key.
KeyboardPiano::KeyHit KeyboardPiano::KeyOf(const QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_A: return {false, 1};
        case Qt::Key_S: return {false, 2};
        case Qt::Key_D: return {false, 3};
        case Qt::Key_F: return {false, 4};
        case Qt::Key_G: return {false, 5};
        case Qt::Key_H: return {false, 6};
        case Qt::Key_J: return {false, 7};
        case Qt::Key_K: return {false, 8};
        case Qt::Key_L: return {false, 9};
        case Qt::Key_Semicolon:
        case Qt::Key_Colon:
        case 0xFF1B:  // the full-width semicolon of Chinese input
            return {false, 10};
        case Qt::Key_Apostrophe:
        case Qt::Key_QuoteDbl: return {false, 11};
        case Qt::Key_W: return {true, 1};
        case Qt::Key_E: return {true, 2};
        case Qt::Key_T: return {true, 3};
        case Qt::Key_Y: return {true, 4};
        case Qt::Key_I: return {true, 5};
        case Qt::Key_O: return {true, 6};
        case Qt::Key_P: return {true, 7};
        default: break;
    }
    if (event->text() == QStringLiteral("；")) {
        return {false, 10};
    }
    return {};
}

// key_held_ is set even by keys that play nothing, and blocks the mouse until a release. The base
// handler is not called, so Escape does not close the dialog.
void KeyboardPiano::keyPressEvent(QKeyEvent* event) {
    key_held_ = true;
    if (event->isAutoRepeat() || mouse_held_) {
        return;
    }
    const KeyHit hit = KeyOf(event);
    if (hit.index >= 0) {
        bool& held = hit.black ? held_black_[static_cast<size_t>(hit.index)] : held_white_[static_cast<size_t>(hit.index)];
        if (held) {
            return;
        }
        held = true;
        emit NoteOn(hit.black ? BlackPitch(hit.index) : WhitePitch(hit.index));
    } else if (event->key() == Qt::Key_X) {
        if (octave_ >= 1 && octave_ <= 3) {
            // After a shift a held key would be stopped at the wrong pitch: A at octave 2 starts
            // 43, but at octave 3 its release would send 55 and 43 would sound on. The range tests
            // here and for Z keep the steps within octaves 1 to 4.
            if (AnyKeyHeld()) {
                return;
            }
            up_highlight_ = true;
            ++octave_;
        }
    } else if (event->key() == Qt::Key_Z) {
        if (octave_ >= 2 && octave_ <= 4) {
            if (AnyKeyHeld()) {
                return;
            }
            down_highlight_ = true;
            --octave_;
        }
    }
    update();
}

void KeyboardPiano::keyReleaseEvent(QKeyEvent* event) {
    if (event->isAutoRepeat()) {
        return;
    }
    const KeyHit hit = KeyOf(event);
    if (hit.index >= 0) {
        bool& held = hit.black ? held_black_[static_cast<size_t>(hit.index)] : held_white_[static_cast<size_t>(hit.index)];
        // A key pressed while the mouse played never started, so it has nothing to stop.
        if (held) {
            held = false;
            emit NoteOff(hit.black ? BlackPitch(hit.index) : WhitePitch(hit.index));
        }
    } else if (event->key() == Qt::Key_X) {
        up_highlight_ = false;
    } else if (event->key() == Qt::Key_Z) {
        down_highlight_ = false;
    }
    key_held_ = false;
    update();
}

int KeyboardPiano::HitKey(const QList<QRect>& keys, int first, int last, QPoint p) const {
    for (int i = first; i <= last; ++i) {
        if (keys[i].contains(p)) {
            return i;
        }
    }
    return -1;
}

void KeyboardPiano::mousePressEvent(QMouseEvent* event) {
    mouse_held_ = true;
    if (key_held_) {
        return;
    }
    const QPoint p = event->position().toPoint();
    // Black keys are tested first because they lie over the upper part of the white ones: a click
    // at (145, 100) is inside both and must sound the black key.
    if (const int black = HitKey(black_keys_, 1, 7, p); black >= 0) {
        mouse_black_ = black;
        emit NoteOn(BlackPitch(black));
        ZL_LOG_DEBUG("LOG_CAT_CREATE") << "Black press index " << black << ", current oc " << octave_;
        update();
        return;
    }
    if (const int white = HitKey(white_keys_, 1, 11, p); white >= 0) {
        mouse_white_ = white;
        emit NoteOn(WhitePitch(white));
        update();
        return;
    }
    if (up_button_.contains(p)) {
        up_highlight_ = true;
        if (octave_ >= 1 && octave_ <= 3) {
            ++octave_;
        }
        update();
        return;
    }
    if (down_button_.contains(p)) {
        down_highlight_ = true;
        if (octave_ >= 2 && octave_ <= 4) {
            --octave_;
        }
        update();
        return;
    }
    for (int k = 0; k < bar_targets_.size(); ++k) {
        if (bar_targets_[k].contains(p)) {
            // Bar k selects octave k + 1, so the four bars cover 1 to 4.
            octave_ = k + 1;
            update();
            return;
        }
    }
    // A press that hits nothing starts moving the window; drag_pos_ is relative to the window.
    dragging_ = true;
    drag_pos_ = p;
}

// Sliding onto another key stops the old note before starting the new one. In a gap or off the
// keys nothing is sent, so the last note sounds until another key is reached or the button is
// released.
void KeyboardPiano::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::NoButton || key_held_) {
        return;
    }
    const QPoint p = event->position().toPoint();
    const auto stop_mouse_keys = [this] {
        if (mouse_white_ >= 0) {
            emit NoteOff(WhitePitch(mouse_white_));
        }
        if (mouse_black_ >= 0) {
            emit NoteOff(BlackPitch(mouse_black_));
        }
    };
    if (const int black = HitKey(black_keys_, 1, 7, p); black >= 0) {
        if (black != mouse_black_) {
            stop_mouse_keys();
            emit NoteOn(BlackPitch(black));
            mouse_black_ = black;
            mouse_white_ = -1;
            ZL_LOG_DEBUG("LOG_CAT_CREATE") << "Black press index " << black << ", current oc " << octave_;
            update();
        }
        return;
    }
    if (const int white = HitKey(white_keys_, 1, 11, p); white >= 0) {
        if (white != mouse_white_) {
            stop_mouse_keys();
            emit NoteOn(WhitePitch(white));
            mouse_white_ = white;
            mouse_black_ = -1;
            update();
        }
        return;
    }
    if (dragging_) {
        // drag_pos_ is not updated, because p is relative to the window: a press at (30, 60) and a
        // move to (38, 65) shift the window by (8, 5), which puts the pointer over (30, 60) again.
        move(pos() + (p - drag_pos_));
        update();
    }
}

// NoteOff is sent before the indexes are cleared, since they give the pitch. There is no key_held_
// test, so a letter key pressed meanwhile does not leave the mouse note sounding.
void KeyboardPiano::mouseReleaseEvent(QMouseEvent* /*event*/) {
    if (mouse_white_ >= 0) {
        emit NoteOff(WhitePitch(mouse_white_));
    }
    if (mouse_black_ >= 0) {
        emit NoteOff(BlackPitch(mouse_black_));
    }
    mouse_white_ = -1;
    mouse_black_ = -1;
    up_highlight_ = false;
    down_highlight_ = false;
    dragging_ = false;
    mouse_held_ = false;
    update();
}

void KeyboardPiano::paintEvent(QPaintEvent* /*event*/) {
    // The labels follow octave_: at 2 they read G2, C3 and C4, on white keys 1, 4 and 11.
    low_label_ = QStringLiteral("G%1").arg(octave_);
    middle_label_ = QStringLiteral("C%1").arg(octave_ + 1);
    high_label_ = QStringLiteral("C%1").arg(octave_ + 2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (const QRect& key : white_keys_) {
        painter.drawRoundedRect(key, 3, 3);
    }
    // White highlights are painted before the black keys so that they do not cover them.
    painter.setBrush(kActive);
    for (int i = 0; i < kWhiteKeys; ++i) {
        if (i == mouse_white_ || held_white_[static_cast<size_t>(i)]) {
            painter.drawRoundedRect(white_keys_[i], 3, 3);
        }
    }
    painter.setBrush(Qt::black);
    // The unplayable outer keys are dimmed. The opacity has to return to 1.0 afterwards, or the
    // playable black keys would be see-through too.
    painter.setOpacity(0.6);
    painter.drawRoundedRect(black_keys_.first(), 3, 3);
    painter.drawRoundedRect(black_keys_.last(), 3, 3);
    painter.setOpacity(1.0);
    for (int j = 1; j <= 7; ++j) {
        painter.drawRoundedRect(black_keys_[j], 3, 3);
    }
    painter.setBrush(kActive);
    for (int j = 0; j < kBlackKeys; ++j) {
        if (j == mouse_black_ || held_black_[static_cast<size_t>(j)]) {
            painter.drawRoundedRect(black_keys_[j], 3, 3);
        }
    }
    painter.setPen(Qt::white);
    // The blanks at both ends stand for the outer keys and keep the letters in step with
    // kBlackSlots.
    const QString black_names = QStringLiteral(" WETYIOP ");
    for (int j = 0; j < black_names.size(); ++j) {
        painter.drawText(QPoint(46 * kBlackSlots[static_cast<size_t>(j)] + 55, 125), black_names.mid(j, 1));
    }
    const QString white_names = QStringLiteral("ASDFGHJKL;'");
    for (int k = 0; k < white_names.size(); ++k) {
        // This string has no blanks, so k 0 is white key 1: x starts at 128, inside its 106 to
        // 150.
        painter.drawText(QPoint(128 + 46 * k, 190), white_names.mid(k, 1));
    }
    painter.setPen(Qt::black);
    painter.drawText(QPoint(111, 165), low_label_);
    painter.drawText(QPoint(249, 165), middle_label_);
    painter.drawText(QPoint(571, 165), high_label_);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(0.6);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(white_keys_.first(), 3, 3);
    painter.drawRoundedRect(white_keys_.last(), 3, 3);
    painter.setPen(Qt::white);
    painter.setOpacity(1.0);
    painter.drawText(QPoint(80, 240), QStringLiteral("八度音程："));
    painter.setPen(Qt::black);
    painter.setBrush(down_highlight_ ? kActive : theme::Colour(THEME_KEY_HINT));
    painter.drawRoundedRect(down_button_, 5, 5);
    painter.setBrush(up_highlight_ ? kActive : theme::Colour(THEME_KEY_HINT));
    painter.drawRoundedRect(up_button_, 5, 5);
    painter.drawText(QPoint(170, 240), QStringLiteral("-"));
    painter.drawText(QPoint(170, 260), QStringLiteral("Z"));
    painter.drawText(QPoint(230, 240), QStringLiteral("+"));
    painter.drawText(QPoint(230, 260), QStringLiteral("X"));
    for (int k = 0; k < bars_.size(); ++k) {
        painter.setBrush(k == octave_ - 1 ? kActive : QColor(Qt::white));
        painter.drawRect(bars_[k]);
    }
}

}  // namespace zerlin
