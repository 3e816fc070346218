#pragma once
#include <QDialog>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>

class QLabel;
class QPushButton;

namespace zerlin {

/// The on-screen keyboard: 18 playable keys (G to the C an octave and a fourth higher) over four
/// octaves, played with the mouse or the computer keyboard; every key start and stop is a NoteOn
/// or NoteOff with its MIDI number. Created hidden by the main window, which forwards the notes as
/// MIDI input. GUI thread only.
class KeyboardPiano : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWhiteKeys = 13;
    static constexpr int kBlackKeys = 9;

    explicit KeyboardPiano(QWidget* parent = nullptr);
    ~KeyboardPiano() override;

    int octave() const { return octave_; }
    const QList<QRect>& white_keys() const { return white_keys_; }
    const QList<QRect>& black_keys() const { return black_keys_; }
    const QList<QRect>& octave_bar_targets() const { return bar_targets_; }
    QRect octave_up_button() const { return up_button_; }
    QRect octave_down_button() const { return down_button_; }
    /// MIDI number of white key 1..11 / black key 1..7 at the current octave; -1 for the others.
    int WhitePitch(int index) const;
    int BlackPitch(int index) const;

public slots:
    void CloseKeyboard();

signals:
    void KeyboardHide();
    void NoteOn(int key);
    void NoteOff(int key);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /// White key 1..11 or black key 1..7 played by a computer key; index -1 when none.
    struct KeyHit {
        bool black = false;
        int index = -1;
    };
    static KeyHit KeyOf(const QKeyEvent* event);
    bool AnyKeyHeld() const;
    int HitKey(const QList<QRect>& keys, int first, int last, QPoint p) const;
    void BuildLayout();

    QString low_label_;
    QString middle_label_;
    QString high_label_;
    QWidget* title_bar_ = nullptr;
    QPushButton* close_button_ = nullptr;
    QLabel* title_label_ = nullptr;
    QList<QRect> black_keys_;
    QList<QRect> white_keys_;
    int octave_ = 3;
    QRect up_button_{220, 220, 50, 50};
    QRect down_button_{160, 220, 50, 50};
    int mouse_black_ = -1;
    int mouse_white_ = -1;
    std::array<bool, kWhiteKeys> held_white_{};
    std::array<bool, kBlackKeys> held_black_{};
    bool up_highlight_ = false;
    bool down_highlight_ = false;
    QList<QRect> bars_;
    QList<QRect> bar_targets_;
    bool dragging_ = false;
    QPoint drag_pos_;
    bool key_held_ = false;
    bool mouse_held_ = false;
};

}  // namespace zerlin
