#pragma once
#include <QWidget>

#include <memory>

namespace zerlin {

class Document;
class FocusClearLineEdit;
class Track;
class WidgetValueIndicator;

/// A horizontal volume fader in decibels with left and right level meters and a clip lamp, for
/// one track or, with no track, the work's master volume. It writes the volume into the work and
/// the engine itself while dragged and pushes one undo command per edit. GUI thread only.
class VolumeSetWidget final : public QWidget {
    Q_OBJECT
public:
    /// Edits `document`'s work. `owner` is the arrangement state the track command notifies;
    /// unused by the master fader.
    VolumeSetWidget(Document& document, QObject* owner, std::shared_ptr<Track> track, QWidget* parent);

    /// Linear amplitudes; 1.0 is full scale.
    void SetLevels(float left, float right);

    QSize sizeHint() const override;

    /// The shown value in dB: the edit value while editing, else the model's.
    float Value() const;
    double PixelToDb(int x) const;
    int DbToPixel(double db) const;
    QRectF HandleRect() const;

    /// Made on first use.
    FocusClearLineEdit* line_edit();
    WidgetValueIndicator* bubble();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BeginEdit();
    void EndEdit();
    void ApplyVolume(float db);
    float ModelVolume() const;
    void CommitTyped(const QString& text);

    Document& document_;
    QObject* owner_;
    std::shared_ptr<Track> track_;
    bool editing_ = false;
    float edit_value_ = 0;
    bool pressed_ = false;
    float value_before_edit_ = 0;
    float left_level_ = 0;
    float right_level_ = 0;
    WidgetValueIndicator* bubble_ = nullptr;
    FocusClearLineEdit* line_edit_ = nullptr;
};

}  // namespace zerlin
