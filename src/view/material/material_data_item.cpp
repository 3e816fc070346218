#include "view/material/material_data_item.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

#include "app/services/track_module_service.h"
#include "models/network/material_data.h"
#include "view/home/user_work_widget.h"
#include "view/material/material_files.h"
#include "view/material/material_item_btn.h"
#include "view/material/material_item_progress.h"
#include "view/widget/zl_toast.h"

namespace zerlin {
namespace {

constexpr int kTitleWidth = 84;
constexpr int kAuthorWidth = 86;
constexpr int kButtonArea = 40;

QLabel* Column(QWidget* parent, int width) {
    auto* label = new QLabel(parent);
    label->setFixedWidth(width);
    label->setContentsMargins(width > 0 ? 6 : 0, 0, 0, 0);
    label->setStyleSheet(QStringLiteral("color:#E9E9E9;font-size:11px;background:transparent;"));
    return label;
}

// Elides at the right to `width`; the full text becomes the tooltip when it did not fit.
void SetElided(QLabel* label, const QString& text, int width) {
    const QFontMetrics metrics(label->font());
    label->setText(metrics.elidedText(text, Qt::ElideRight, width));
    label->setToolTip(metrics.horizontalAdvance(text) > width ? text : QString());
}

QString Bpm(float bpm) { return QString::number(bpm, 'g', 6); }

}  // namespace

MaterialDataItem::MaterialDataItem(std::shared_ptr<MaterialData> material, bool accompaniment, QWidget* parent)
    : QWidget(parent), material_(std::move(material)), accompaniment_(accompaniment) {
    BuildForm();
    InitItem();
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MaterialDataItem::BuildForm() {
    setFixedHeight(44);
    setMinimumWidth(502);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    item_bg_ = new QWidget(this);
    item_bg_->setObjectName(QStringLiteral("item_bg"));
    item_bg_->setAttribute(Qt::WA_StyledBackground);
    item_bg_->setFixedHeight(43);
    auto* separator = new QWidget(this);
    separator->setAttribute(Qt::WA_StyledBackground);
    separator->setFixedHeight(1);
    separator->setStyleSheet(QStringLiteral("background-color:#101216;"));
    outer->addWidget(item_bg_);
    outer->addWidget(separator);

    auto* row = new QHBoxLayout(item_bg_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* first = new QWidget(item_bg_);
    first->setFixedWidth(124);
    auto* first_layout = new QHBoxLayout(first);
    first_layout->setContentsMargins(12, 0, 4, 0);
    first_layout->setSpacing(6);
    button_ = new MaterialItemBtn(first);
    first_layout->addWidget(button_);
    auto* title_box = new QVBoxLayout();
    title_box->setContentsMargins(0, 8, 0, 4);
    title_box->setSpacing(2);
    title_lb_ = new QLabel(first);
    title_lb_->setObjectName(QStringLiteral("title_lb"));
    title_lb_->setStyleSheet(QStringLiteral("color:#E9E9E9;font-size:12px;background:transparent;"));
    progress_ = new MaterialItemProgress(first);
    title_box->addWidget(title_lb_);
    title_box->addWidget(progress_);
    first_layout->addLayout(title_box, 1);
    row->addWidget(first);

    style_lb_ = Column(item_bg_, 70);
    third_lb_ = Column(item_bg_, 52);
    fourth_lb_ = Column(item_bg_, 52);
    fifth_lb_ = Column(item_bg_, 52);
    duration_lb_ = Column(item_bg_, 52);
    author_lb_ = Column(item_bg_, 94);
    for (QLabel* label : column_labels()) {
        row->addWidget(label);
    }
    row->addStretch(1);
}

QList<QLabel*> MaterialDataItem::column_labels() const {
    return {style_lb_, third_lb_, fourth_lb_, fifth_lb_, duration_lb_, author_lb_};
}

void MaterialDataItem::InitItem() {
    if (material_ == nullptr) {
        return;
    }
    const MaterialData& m = *material_;
    SetElided(title_lb_, m.title(), kTitleWidth);
    if (accompaniment_) {
        style_lb_->setText(m.style());
        third_lb_->setText(Bpm(m.bpm()));
        fourth_lb_->setText(QString::number(m.beat_x()) + QStringLiteral("/") + QString::number(m.beat_y()));
        fifth_lb_->setText(m.tone());
        duration_lb_->setText(FormatDuration(static_cast<int>(m.duration())));
        SetElided(author_lb_, m.author(), kAuthorWidth);
    } else {
        setFixedWidth(485);
        for (QLabel* label : {style_lb_, duration_lb_}) {
            label->setFixedWidth(0);
            label->setContentsMargins(0, 0, 0, 0);
        }
        author_lb_->setFixedWidth(150);
        author_lb_->clear();
        third_lb_->setText(QString::number(m.bars()));
        QStringList segments;
        for (int count : m.segments()) {
            segments << QString::number(count);
        }
        fourth_lb_->setFixedWidth(102);
        fourth_lb_->setText(segments.join(QLatin1Char(',')));
        fifth_lb_->setText(Bpm(m.bpm()));
    }
    button_->SetData(material_);
    connect(button_, &MaterialItemBtn::PlayStatus, this,
            [this](bool play, const QString& path) { emit PlayStatus(this, play, path); });
    connect(progress_, &MaterialItemProgress::PosChanged, this, &MaterialDataItem::PosChanged);
    UpdateBackground();
}

void MaterialDataItem::SetSelected(bool selected) {
    selected_ = selected;
    UpdateBackground();
}

void MaterialDataItem::SetPlaying(bool playing) {
    progress_->SetActive(playing);
    button_->SetPlaying(playing);
}

void MaterialDataItem::SetProgress(int position, int duration) { progress_->SetProgress(position, duration); }

void MaterialDataItem::UpdateBackground() {
    QString color = QStringLiteral("#222629");
    if (selected_) {
        color = QStringLiteral("#131518");
    } else if (hovered_) {
        color = QStringLiteral("#282C30");
    }
    item_bg_->setStyleSheet(QStringLiteral("#item_bg{background-color:%1;}").arg(color));
    button_->SetHighlight(selected_ || hovered_);
}

void MaterialDataItem::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovered_ = true;
    UpdateBackground();
}

void MaterialDataItem::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    UpdateBackground();
}

QRect MaterialDataItem::ProgressRect() const { return QRect(progress_->mapTo(this, QPoint(0, 0)), progress_->size()); }

void MaterialDataItem::mousePressEvent(QMouseEvent* event) {
    emit SelectChanged(this);
    press_pos_ = QPointF();
    if (event->button() == Qt::LeftButton) {
        press_pos_ = event->position();
    }
    downloaded_ = material_ != nullptr && MaterialFiles::IsDownloaded(*material_);
    QWidget::mousePressEvent(event);
}

void MaterialDataItem::mouseDoubleClickEvent(QMouseEvent* event) {
    if (material_ == nullptr || event->position().x() <= kButtonArea) {
        return;
    }
    if (!downloaded_) {
        ZlToast::GetInstance()->ShowToast(0, tr("请先下载此素材"));
        return;
    }
    const QString path = QUrl::fromLocalFile(MaterialFiles::MainPath(*material_)).toLocalFile();
    emit TrackModuleService::GetInstance()->SnMaterialImportMidiOrAudio(path, material_->type(), material_->title(),
                                                                       material_->bpm());
}

QMimeData* MaterialDataItem::MakeMimeData() const {
    auto* mime = new QMimeData();
    mime->setUrls({QUrl::fromLocalFile(MaterialFiles::MainPath(*material_))});
    mime->setProperty("bpm", QVariant::fromValue(material_->bpm()));
    mime->setProperty("type", material_->type());
    mime->setProperty("title", material_->title());
    return mime;
}

void MaterialDataItem::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    if (!downloaded_ || material_ == nullptr || press_pos_.isNull() || !(event->buttons() & Qt::LeftButton) ||
        ProgressRect().contains(press_pos_.toPoint())) {
        return;
    }
    if ((event->position() - press_pos_).manhattanLength() <= QApplication::startDragDistance()) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(qRound(width() * ratio), qRound(height() * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setOpacity(0.5);
        painter.drawPixmap(0, 0, grab());
    }
    auto* drag = new QDrag(this);
    drag->setPixmap(pixmap);
    drag->setHotSpot(event->position().toPoint());
    drag->setMimeData(MakeMimeData());
    press_pos_ = QPointF();
    if (drag_runner_) {
        drag_runner_(drag);
    } else {
        drag->exec(Qt::MoveAction);
    }
    drag->deleteLater();
}

}  // namespace zerlin
