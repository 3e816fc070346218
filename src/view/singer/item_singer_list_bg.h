#pragma once
#include <QWidget>

#include <memory>

namespace zerlin {

class AISinger;

/// The painted background of a singer row: the rounded plate (lighter while hovered), the
/// singer's track-background image and the corner badge of its first status. GUI thread only.
class ItemSingerListBg final : public QWidget {
    Q_OBJECT
public:
    explicit ItemSingerListBg(QWidget* parent = nullptr) : QWidget(parent) {}

    void SetSinger(std::shared_ptr<AISinger> singer);
    bool is_hovered() const { return hovered_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<AISinger> singer_;
    bool hovered_ = false;
};

}  // namespace zerlin
