#pragma once
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "view/singer/singer_intro_widget.h"

class QCheckBox;
class QDrag;
class QLabel;
class QTimer;

namespace zerlin {

class AISinger;
class AvatarIcon;
class ItemSingerListBg;

/// One singer row of the singer library (228 x 64): avatar, name, tags, audition box, star
/// and licence badge. A click opens the singer card, a double-click asks for a new singing
/// track, a drag carries the singer id to a track header. GUI thread only.
class ItemSingerListWidget final : public QWidget {
    Q_OBJECT
public:
    /// MIME format of a dragged singer; the data is the singer id in UTF-8.
    static constexpr const char* kSingerMime = "application/x-Zerlin-Singer";
    /// Delay between a click's release and its card, so that a double-click can cancel it.
    static constexpr int kCardDelayMs = 100;

    /// Runs a prepared drag with the given actions; the default is QDrag::exec.
    using DragRunner = std::function<void(QDrag* drag, Qt::DropActions actions)>;

    ItemSingerListWidget(std::shared_ptr<AISinger> singer, QWidget* parent);
    ~ItemSingerListWidget() override;

    void InitItem();
    void RefreshAvatar();
    /// Unchecks the audition box and tells an open card that the audition ended.
    void StopAudition();

    const std::shared_ptr<AISinger>& singer() const { return singer_; }
    QCheckBox* audition_box() const { return audition_box_; }
    QCheckBox* star_box() const { return star_box_; }
    AvatarIcon* avatar() const { return singer_image_; }
    ItemSingerListBg* background() const { return background_; }
    QLabel* name_label() const { return singer_name_; }
    QLabel* styles_label() const { return singer_styles_; }
    QWidget* license_badge() const { return license_; }
    QLabel* license_image() const { return license_img_; }
    QTimer* card_timer() const { return card_timer_; }
    /// The card this row opened last, while it is open.
    SingerIntroWidget* card() const { return last_card_; }
    void SetDragRunner(DragRunner runner) { drag_runner_ = std::move(runner); }

signals:
    void SnSingerItemCollectStateChange(QString singerId);
    void PlayStatus(ItemSingerListWidget* item, bool play);
    void SlPlayFinished();

public slots:
    void OnStarBoxStateChanged(int state);
    void OnAuditionChanged(int state);
    void ShowSingerIntroDialog();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void BuildForm();
    void StartDrag(const QPoint& pos);

    std::shared_ptr<AISinger> singer_;
    QPointF press_pos_;
    bool card_pending_ = false;
    QTimer* card_timer_;
    DragRunner drag_runner_;
    QPointer<SingerIntroWidget> last_card_;

    ItemSingerListBg* background_ = nullptr;
    AvatarIcon* singer_image_ = nullptr;
    QLabel* singer_name_ = nullptr;
    QLabel* singer_styles_ = nullptr;
    QCheckBox* audition_box_ = nullptr;
    QCheckBox* star_box_ = nullptr;
    QWidget* license_ = nullptr;
    QLabel* license_img_ = nullptr;
    QLabel* license_text_ = nullptr;
};

}  // namespace zerlin
