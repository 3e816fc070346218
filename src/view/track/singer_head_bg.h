#pragma once
#include <QColor>
#include <QString>
#include <QWidget>

namespace zerlin {

/// The fill of a track header row and its avatar: recording wins over selection, selection over
/// hover.
struct SingerHeadFill {
    QColor color;
    double opacity;

    static SingerHeadFill For(bool recording, bool selected, bool hovered, const QString& track_color);
};

/// A track header row's background ("item_bg"): filled by whether its track is recorded into,
/// selected or hovered, with the rap tag on rap tracks. Made by the row; GUI thread only.
class SingerHeadBg final : public QWidget {
    Q_OBJECT
public:
    explicit SingerHeadBg(QWidget* parent = nullptr);

    void SetSelected(bool selected);
    void SetRecording(bool recording);
    void SetRap(bool rap);
    void SetHovered(bool hovered);
    void SetColor(const QString& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_ = false;
    bool recording_ = false;
    bool rap_ = false;
    bool hovered_ = false;
    QString color_;
};

}  // namespace zerlin
