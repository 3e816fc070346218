/*
 * Runs a small round button that takes one material from download to preview. SetData starts it as
 * downloaded when the files are already complete; otherwise a mouse release calls StartDownload,
 * which emits requests on the ModelProvider bus. The answers come back through OnProgress,
 * OnSuccess and OnFail, which compare the id with the record's digests and move state_ on. Once
 * downloaded, a click only emits PlayStatus, and the listener has to answer with SetPlaying.
 * paintEvent chooses the icon from state_, so a state change goes through SetState, which also
 * asks for a repaint.
 */
#include "view/material/material_item_btn.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "models/model_provider.h"
#include "models/network/material_data.h"
#include "view/material/material_files.h"
#include "view/theme/palette.h"
#include "view/widget/zl_toast.h"

namespace zerlin {
namespace {

const QColor kGray = theme::Colour(THEME_STROKE_GREY);
const QColor kRed = theme::Colour(THEME_ACCENT);

}  // namespace

MaterialItemBtn::MaterialItemBtn(QWidget* parent) : QWidget(parent) {
    setFixedSize(18, 18);
    setCursor(Qt::PointingHandCursor);
    ModelProvider* bus = ModelProvider::GetInstance();
    // The button is the receiver of these connections, so Qt drops them when a row is deleted
    // while the bus lives on.
    connect(bus, &ModelProvider::SnRepDownloadProgressChangedByNet, this, &MaterialItemBtn::OnProgress);
    connect(bus, &ModelProvider::SnRepDownloadSuccessByNet, this, &MaterialItemBtn::OnSuccess);
    connect(bus, &ModelProvider::SnRepDownloadFailByNet, this, &MaterialItemBtn::OnFail);
}

void MaterialItemBtn::SetData(std::shared_ptr<MaterialData> material) {
    material_ = std::move(material);
    CheckDownloaded();
}

void MaterialItemBtn::CheckDownloaded() {
    // This only ever raises the state: when the check fails, state_ stays what it was, which is
    // kNotDownloaded for a new button.
    if (material_ != nullptr && MaterialFiles::IsDownloaded(*material_)) {
        SetState(kDownloaded);
    }
}

void MaterialItemBtn::SetState(int state) {
    state_ = state;
    update();
}

// Both values assume complete files: false goes to kDownloaded, not back to the state before the
// preview.
void MaterialItemBtn::SetPlaying(bool playing) { SetState(playing ? kPreviewing : kDownloaded); }

void MaterialItemBtn::SetHighlight(bool highlight) {
    highlight_ = highlight;
    update();
}

bool MaterialItemBtn::IsFlow() const { return material_ != nullptr && material_->type() == QLatin1String("flow"); }

void MaterialItemBtn::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // A release outside the button cancels the click, as with an ordinary push button.
    if (material_ == nullptr || !rect().contains(event->position().toPoint())) {
        return;
    }
    switch (state_) {
        case kDownloaded:
            // state_ does not change here, because only the listener knows whether the player
            // accepted the file.
            emit PlayStatus(true, MaterialFiles::PreviewPath(*material_));
            break;
        case kPreviewing:
            emit PlayStatus(false, MaterialFiles::PreviewPath(*material_));
            break;
        case kNotDownloaded:
            StartDownload();
            break;
        default:
            break;
    }
}

void MaterialItemBtn::StartDownload() {
    const QString main_path = MaterialFiles::MainPath(*material_);
    const QString audition_path = MaterialFiles::AuditionPath(*material_);
    // A flow needs both files, so both paths are checked before the first request goes out;
    // otherwise one half could be fetched with no place for the other.
    if (main_path.isEmpty() || (IsFlow() && audition_path.isEmpty())) {
        ZLToast::GetInstance()->ShowToast(1, tr("下载资源失败"));
        return;
    }
    // Marks left by an earlier attempt must not count towards this one, since both files are
    // requested again.
    main_done_ = false;
    audition_done_ = false;
    arc_angle_ = 0;
    ModelProvider* bus = ModelProvider::GetInstance();
    if (IsFlow()) {
        emit bus->SnReqDownloadFileByNet(material_->url(), main_path, NetworkProvider::DOWNLOAD_MATERIAL_PATTERN,
                                         material_->md5());
        emit bus->SnReqDownloadFileByNet(material_->sample_url(), audition_path,
                                         NetworkProvider::DOWNLOAD_MATERIAL_AUDIO, material_->sample_md5());
    } else {
        emit bus->SnReqDownloadFileByNet(material_->url(), main_path, NetworkProvider::DOWNLOAD_MATERIAL_AUDIO,
                                         material_->md5());
    }
    SetState(kDownloading);
}

void MaterialItemBtn::OnProgress(QString /*url*/, qlonglong received, qlonglong /*total*/,
                                 NetworkProvider::DOWNLOAD_TYPE /*type*/, QString id) {
    // Only the main file's digest passes, so the audition sample of a flow never moves the arc.
    if (material_ == nullptr || id != material_->md5()) {
        return;
    }
    // A record without a size gives no measure to show: the arc stays where it is.
    if (material_->file_size() > 0) {
        const double ratio = static_cast<double>(received) / static_cast<double>(material_->file_size());
        // With 250 of 1000 bytes the ratio is 0.25 and the arc 90 degrees. The clamp holds it at
        // 360 when more bytes arrive than the record states.
        arc_angle_ = std::clamp(static_cast<int>(ratio * 360.0), 0, 360);
    }
    update();
}

void MaterialItemBtn::OnSuccess(QString /*url*/, QString /*path*/, NetworkProvider::DOWNLOAD_TYPE /*type*/,
                                QString id) {
    if (material_ == nullptr) {
        return;
    }
    if (!IsFlow()) {
        if (id == material_->md5()) {
            SetState(kDownloaded);
        }
        return;
    }
    // The two files of a flow may finish in either order. If the sample comes first,
    // audition_done_ is set and the button keeps its state until the main file's answer sets
    // main_done_ too.
    if (id == material_->md5()) {
        main_done_ = true;
    }
    if (id == material_->sample_md5()) {
        audition_done_ = true;
    }
    if (main_done_ && audition_done_) {
        SetState(kDownloaded);
    }
}

void MaterialItemBtn::OnFail(QString /*url*/, QString /*text*/, NetworkProvider::DOWNLOAD_TYPE /*type*/,
                             QString id) {
    if (material_ == nullptr || (id != material_->md5() && id != material_->sample_md5())) {
        return;
    }
    ZLToast::GetInstance()->ShowToast(1, tr("下载资源失败"));
    // Back to the download look, so a press tries again.
    if (state_ == kDownloading) {
        // One failed file clears both marks, because the next press requests both files of a flow
        // again.
        main_done_ = false;
        audition_done_ = false;
        arc_angle_ = 0;
        SetState(kNotDownloaded);
    }
}

void MaterialItemBtn::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(1, 1);  // the icon's 16 x 16 square
    if (state_ == kDownloading) {
        painter.setPen(QPen(kGray, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(1, 1, 14, 14));
        painter.setPen(QPen(kRed, 1.5));
        // Qt's angles run counter-clockwise in 1/16 degree: a negative span runs clockwise.
        painter.drawArc(QRectF(1.5, 1.5, 14, 14), 90 * 16, -arc_angle_ * 16);
        return;
    }
    QColor color = kRed;
    // Grey is left for a material that is neither downloaded nor highlighted; the other cases are
    // drawn in the accent colour.
    if (state_ == kNotDownloaded && !highlight_) {
        color = kGray;
    }
    QPen pen(color, 1);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(8, 8), 7, 7);
    switch (state_) {
        case kNotDownloaded:
            painter.drawLine(QPointF(8, 5), QPointF(8, 11));
            painter.drawLine(QPointF(5, 8), QPointF(8, 11));
            painter.drawLine(QPointF(8, 11), QPointF(11, 8));
            break;
        case kDownloaded:
            painter.drawLine(QPointF(6, 5), QPointF(6, 11));
            painter.drawLine(QPointF(6, 5), QPointF(11, 8));
            painter.drawLine(QPointF(6, 11), QPointF(11, 8));
            break;
        case kPreviewing:
            painter.drawLine(QPointF(6, 6), QPointF(6, 10));
            painter.drawLine(QPointF(10, 6), QPointF(10, 10));
            break;
        default:
            break;
    }
}

}  // namespace zerlin
