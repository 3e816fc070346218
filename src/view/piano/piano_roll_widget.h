#pragma once
#include <QList>
#include <QString>
#include <QWidget>

class QPainter;

#include "audio/audio_control.h"

namespace zerlin {

class PianoState;

/// The key column left of the piano roll: one key per pitch row, C keys labelled, the hovered and
/// MIDI-held keys highlighted, note names or the scale degrees of the key signature at the play
/// position. As high as all 128 rows; the view moves it with the vertical scroll. GUI thread only.
class PianoRollWidget final : public QWidget {
    Q_OBJECT
public:
    explicit PianoRollWidget(PianoState* controller, QWidget* parent = nullptr);

    QSize sizeHint() const override;

    void SetHoverKey(int key);
    int hover_key() const { return hover_key_; }
    const QList<int>& held_keys() const { return held_keys_; }
    bool note_name_mode() const { return note_name_mode_; }
    void SetNoteNameMode(bool on);

    /// "C4" for 60, "C-1" for 0.
    static QString NoteName(int pitch);
    /// 1..7 of pitch in the key signature named `key_name` ("G大调", "A小调", "-"), -1 off the scale.
    static int ScaleDegree(int pitch, const QString& key_name);

public slots:
    void OnMidiInput(int key, bool on);
    void OnMidiRecordStatus(zerlin::AudioControl::MidiRecordType status);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double RowHeight() const;
    bool IsHighlighted(int pitch) const;
    QColor HighlightColour() const;
    QString KeyNameAtPlayPosition() const;
    /// One key: its body, then the highlight and the name or degree label.
    void PaintKey(QPainter& painter, const QRectF& rect, int pitch, bool black, const QString& key_name,
                  const QColor& highlight) const;

    PianoState* controller_;
    int hover_key_ = 0;
    bool note_name_mode_ = true;
    bool pressed_ = false;
    QList<int> held_keys_;
};

}  // namespace zerlin
