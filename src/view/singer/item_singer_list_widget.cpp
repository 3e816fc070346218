/*
 * Builds a singer row and turns mouse input on it into a card, a drag or a request for a new
 * track. BuildForm runs in the constructor and creates the widgets; InitItem then fills them from
 * the singer and connects the boxes. The mouse handlers share press_pos_: a left press sets it,
 * and a drag, a release or a double-click clears it. A release starts card_timer_, whose timeout
 * shows the card if card_pending_ still holds. Audition requests from the box and from the card
 * both leave through PlayStatus.
 */
#include "view/singer/item_singer_list_widget.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDrag>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <glog/logging.h>

#include <cstdlib>

#include "app/services/track_module_service.h"
#include "view/singer/avatar_icon.h"
#include "view/singer/item_singer_list_bg.h"
#include "view/theme/palette.h"
#include "view/widget/screen_util.h"
#include "view/widget/zl_tool_tiper.h"
#include "works/bean/ai_singer.h"
#include "works/bean/singer_list.h"

namespace zerlin {
namespace {

// The four-argument arg replaces all markers in one pass, so a percent sign inside a path is not
// taken for a marker.
QString CheckBoxStyle(const char* unchecked, const char* hover, const char* checked, const char* checked_hover) {
    return QStringLiteral(
               "QCheckBox{background:transparent;spacing:0px;}"
               "QCheckBox::indicator{width:14px;height:14px;}"
               "QCheckBox::indicator:unchecked{image:url(%1);}"
               "QCheckBox::indicator:unchecked:hover{image:url(%2);}"
               "QCheckBox::indicator:checked{image:url(%3);}"
               "QCheckBox::indicator:checked:hover{image:url(%4);}")
        .arg(QLatin1String(unchecked), QLatin1String(hover), QLatin1String(checked), QLatin1String(checked_hover));
}

const char* const kMarovia = "Marovia";

}  // namespace

ItemSingerListWidget::ItemSingerListWidget(std::shared_ptr<AISinger> singer, QWidget* parent)
    : QWidget(parent), singer_(std::move(singer)), card_timer_(new QTimer(this)) {
    card_timer_->setSingleShot(true);
    card_timer_->setInterval(kCardDelayMs);
    connect(card_timer_, &QTimer::timeout, this, &ItemSingerListWidget::ShowSingerIntroDialog);
    drag_runner_ = [](QDrag* drag, Qt::DropActions actions) { drag->exec(actions); };
    BuildForm();
}

ItemSingerListWidget::~ItemSingerListWidget() = default;

void ItemSingerListWidget::BuildForm() {
    setObjectName(QStringLiteral("zerlin__ItemSingerListWidget"));
    setFixedSize(228, 64);
    // Move events also arrive with no button held, so mouseMoveEvent relies on press_pos_ to
    // recognise a possible drag.
    setMouseTracking(true);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    background_ = new ItemSingerListBg(this);
    background_->setObjectName(QStringLiteral("item_bg"));
    background_->setMouseTracking(true);
    outer->addWidget(background_);

    auto* row = new QHBoxLayout(background_);
    row->setContentsMargins(12, 0, 6, 0);
    row->setSpacing(8);

    singer_image_ = new AvatarIcon(background_);
    singer_image_->setObjectName(QStringLiteral("singer_image_"));
    singer_image_->setFixedSize(40, 40);
    singer_image_->SetMargin(1);
    singer_image_->SetBorderColor(theme::Colour(THEME_TEXT_DETAIL));
    singer_image_->setAttribute(Qt::WA_TranslucentBackground);
    row->addWidget(singer_image_);

    auto* text = new QVBoxLayout();
    text->setContentsMargins(0, 10, 0, 10);
    text->setSpacing(2);
    singer_name_ = new QLabel(background_);
    singer_name_->setObjectName(QStringLiteral("singer_name_"));
    singer_name_->setMaximumHeight(20);
    singer_name_->setStyleSheet(
        QStringLiteral("background:transparent;color:" THEME_TEXT ";font-size:14px;font-weight:bold;"));
    singer_styles_ = new QLabel(background_);
    singer_styles_->setObjectName(QStringLiteral("singer_styles_"));
    singer_styles_->setStyleSheet(QStringLiteral("background:transparent;color:" THEME_TEXT_MUTED ";font-size:10px;"));
    text->addWidget(singer_name_);
    text->addWidget(singer_styles_);
    row->addLayout(text, 1);

    auto* right = new QWidget(background_);
    right->setObjectName(QStringLiteral("right_column"));
    right->setFixedWidth(50);
    right->setStyleSheet(QStringLiteral("#right_column{background:transparent;}"));
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    auto* boxes = new QHBoxLayout();
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->setSpacing(8);
    boxes->addStretch(1);
    audition_box_ = new QCheckBox(right);
    audition_box_->setObjectName(QStringLiteral("audition_box_"));
    audition_box_->setFixedSize(14, 14);
    audition_box_->setMouseTracking(true);
    audition_box_->setStyleSheet(CheckBoxStyle(":/img/singer/audition_play_default", ":/img/singer/audition_play_hover",
                                               ":/img/singer/audition_stop_default",
                                               ":/img/singer/audition_stop_hover"));
    star_box_ = new QCheckBox(right);
    star_box_->setObjectName(QStringLiteral("star_box_"));
    star_box_->setFixedSize(14, 14);
    star_box_->setMouseTracking(true);
    star_box_->setStyleSheet(CheckBoxStyle(":/img/singer/star_small_unchecked", ":/img/singer/star_small_hover",
                                           ":/img/singer/star_small_checked", ":/img/singer/star_small_checked"));
    boxes->addWidget(audition_box_);
    boxes->addWidget(star_box_);
    column->addLayout(boxes);
    column->addStretch(1);

    license_ = new QWidget(right);
    license_->setObjectName(QStringLiteral("license"));
    license_->setFixedSize(45, 16);
    license_->setAttribute(Qt::WA_StyledBackground);
    license_->setStyleSheet(QStringLiteral("#license{background-color:" THEME_BASE ";border-radius:2px;}"));
    auto* badge = new QHBoxLayout(license_);
    badge->setContentsMargins(3, 0, 3, 0);
    badge->setSpacing(2);
    license_img_ = new QLabel(license_);
    license_img_->setObjectName(QStringLiteral("license_img"));
    license_img_->setFixedSize(10, 10);
    license_img_->setScaledContents(true);
    license_img_->setPixmap(QIcon(QStringLiteral(":/img/singer/marovia")).pixmap(QSize(10, 10), devicePixelRatioF()));
    license_text_ = new QLabel(tr("免授权"), license_);
    license_text_->setObjectName(QStringLiteral("license_text"));
    license_text_->setStyleSheet(QStringLiteral("background:transparent;color:" THEME_TEXT_LIGHT ";font-size:9px;"));
    badge->addWidget(license_img_);
    badge->addWidget(license_text_);
    column->addWidget(license_, 0, Qt::AlignRight);
    row->addWidget(right);
}

// Needs a non-null singer and is meant to run once per row: a second call would connect the boxes
// again, and each toggle would then be announced twice.
void ItemSingerListWidget::InitItem() {
    background_->SetSinger(singer_);
    singer_name_->setText(singer_->name());
    const auto& metadata = singer_->metadata();
    singer_styles_->setText(metadata != nullptr ? metadata->JoinTags(QStringLiteral("|")) : QString());
    RefreshAvatar();

    const bool marovia = metadata != nullptr && metadata->license_from() == QLatin1String(kMarovia);
    license_img_->setVisible(marovia);
    QString licence = metadata != nullptr ? metadata->license_content() : QString();
    // A singer without metadata ends up here as well, since its licence text is empty and it does
    // not count as Marovia.
    if (!marovia && licence.isEmpty()) {
        licence = tr("用户使用该歌手创作的歌曲，非商用目的可以发布至全平台");
    }
    new ZLToolTiper(license_, 0, licence, QString());
    new ZLToolTiper(audition_box_, 0, tr("歌手试听"), QString());

    // Connected after the first state, so building a row announces nothing.
    star_box_->setChecked(singer_->is_collected());
    connect(star_box_, &QCheckBox::stateChanged, this, &ItemSingerListWidget::OnStarBoxStateChanged);
    connect(audition_box_, &QCheckBox::stateChanged, this, &ItemSingerListWidget::OnAuditionChanged);
}

// Looks the path up anew on each call, so it can run again once an image has arrived. An image
// that cannot be loaded gives a null pixmap, and AvatarIcon then paints only its ring.
void ItemSingerListWidget::RefreshAvatar() {
    const QIcon icon(SingerList::GetInstance()->GetSingerImagePath(singer_->id()));
    singer_image_->setPixmap(icon.pixmap(singer_image_->size(), devicePixelRatioF()));
}

// Unchecking a checked box runs OnAuditionChanged and so emits PlayStatus with false before
// SlPlayFinished; with the box already unchecked only SlPlayFinished goes out.
void ItemSingerListWidget::StopAudition() {
    audition_box_->setChecked(false);
    emit SlPlayFinished();
    update();
}

void ItemSingerListWidget::OnStarBoxStateChanged(int state) {
    if (state == Qt::Checked) {
        singer_->set_is_collected(true);
    } else if (state == Qt::Unchecked) {
        singer_->set_is_collected(false);
    }
    // Sent after the singer has been updated, so listeners can read the new state from it.
    emit SnSingerItemCollectStateChange(singer_->id());
}

// The card's play and stop signals call this directly with a state, so PlayStatus goes out without
// the audition box being touched here.
void ItemSingerListWidget::OnAuditionChanged(int state) {
    if (state == Qt::Checked) {
        emit PlayStatus(this, true);
    } else if (state == Qt::Unchecked) {
        emit PlayStatus(this, false);
    }
}

void ItemSingerListWidget::ShowSingerIntroDialog() {
    if (!card_pending_) {
        return;
    }
    auto* card = new SingerIntroWidget(singer_, this);
    connect(card, &SingerIntroWidget::SlSingerIntroPlay, this, [this] { OnAuditionChanged(Qt::Checked); });
    connect(card, &SingerIntroWidget::SlSingerIntroStop, this, [this] { OnAuditionChanged(Qt::Unchecked); });
    // This is how StopAudition reaches an open card.
    connect(this, &ItemSingerListWidget::SlPlayFinished, card, &SingerIntroWidget::StStop);
    QPoint pos = QCursor::pos();
    // Opens upwards when the card would pass the window's bottom edge: with the edge at 900, a
    // cursor at y 700 and a card 300 high, 1000 is too low and the card moves to y 400.
    if (QWidget* window = ScreenUtil::GetInstance()->GetMainWidget()) {
        const int bottom = window->geometry().y() + window->height();
        if (pos.y() + card->height() > bottom) {
            pos.ry() -= card->height();
        }
    }
    card->move(pos);
    // Held in a QPointer, so it turns null by itself when the card is deleted.
    last_card_ = card;
    card->show();
}

void ItemSingerListWidget::mousePressEvent(QMouseEvent* event) {
    LOG(INFO) << "zerlin::ItemSingerListWidget::mousePressEvent";
    // A null point means that no left press is being followed; presses of other buttons leave it
    // null, so they lead to neither a drag nor a card.
    press_pos_ = QPointF();
    if (event->button() == Qt::LeftButton) {
        press_pos_ = event->position();
    }
    QWidget::mousePressEvent(event);
}

void ItemSingerListWidget::mouseMoveEvent(QMouseEvent* event) {
    if (press_pos_.isNull()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const QPoint press = press_pos_.toPoint();
    // Manhattan distance: with a start distance of 10, a move of 7 across and 4 down gives 11 and
    // starts the drag, while 6 and 4 do not.
    if (std::abs(pos.x() - press.x()) + std::abs(pos.y() - press.y()) > QApplication::startDragDistance()) {
        // Cleared before the drag, which by default blocks in exec; a release seen later then
        // opens no card.
        press_pos_ = QPointF();
        StartDrag(pos);
    }
}

void ItemSingerListWidget::StartDrag(const QPoint& pos) {
    auto* drag = new QDrag(this);
    const qreal ratio = devicePixelRatioF();
    // Scaled to device pixels and then tagged with the ratio, so at 1.5 the 60 x 60 image still
    // measures 40 x 40 logical pixels.
    QPixmap image = singer_image_->pixmap().scaled(QSize(qRound(singer_image_->width() * ratio),
                                                         qRound(singer_image_->height() * ratio)),
                                                   Qt::IgnoreAspectRatio, Qt::FastTransformation);
    image.setDevicePixelRatio(ratio);
    drag->setPixmap(image);
    // For a cursor at (100, 30) the hot spot is (80, 10), so the image's top left corner sits at
    // (20, 20) of the row wherever the drag began.
    drag->setHotSpot(QPoint(pos.x() - singer_image_->width() / 2, pos.y() - 20));
    auto* mime = new QMimeData();
    mime->setData(QString::fromLatin1(kSingerMime), singer_->id().toUtf8());
    drag->setMimeData(mime);
    drag_runner_(drag, Qt::MoveAction);
}

// Only the release of a followed press gets past the check, so the end of a drag or of a
// double-click schedules nothing.
void ItemSingerListWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (press_pos_.isNull()) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    press_pos_ = QPointF();
    card_pending_ = true;
    card_timer_->start();
}

void ItemSingerListWidget::mouseDoubleClickEvent(QMouseEvent* /*event*/) {
    // Qt delivers the second press before the double-click: forget it, or its release would
    // schedule a card after all.
    press_pos_ = QPointF();
    // The card timer from the first click may still be running; ShowSingerIntroDialog then sees
    // the cleared flag and returns.
    card_pending_ = false;
    emit TrackModuleService::GetInstance()->SnCreateNewSingerTrackByMenu(false, singer_->id());
}

void ItemSingerListWidget::leaveEvent(QEvent* event) {
    QToolTip::hideText();
    QWidget::leaveEvent(event);
}

}  // namespace zerlin
