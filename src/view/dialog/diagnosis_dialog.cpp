/*
 * Paints the whole diagnosis window and steps it through its three views. A release on the start
 * button starts the diagnosis and the timer, each timeout asks for a repaint, and paintEvent
 * itself counts the frames and moves on to the result. Nothing here reads an outcome from the
 * diagnosis, so the result view means only that the animation has ended.
 */
#include "view/dialog/diagnosis_dialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "center/diagnosis_center.h"
#include "view/theme/palette.h"
#include "view/widget/rendered_icon.h"

namespace zerlin {

namespace {

const QColor kButtonColor = theme::Colour(THEME_ACCENT);

// Changes the painter's pen to white and leaves it that way for whatever is drawn next.
void PaintButton(QPainter& painter, const QRect& rect, const QString& text) {
    QPainterPath path;
    path.addRoundedRect(rect, 5, 5);
    painter.fillPath(path, kButtonColor);
    painter.setPen(Qt::white);
    painter.drawText(rect, Qt::AlignCenter, text);
}

// A pixel size keeps the text in step with the fixed pixel rectangles of paintEvent, whatever size
// `base` has.
QFont PixelFont(const QFont& base, int pixels) {
    QFont font = base;
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

DiagnosisDialog::DiagnosisDialog(QWidget* parent, DiagnosisCenter* center)
    : QDialog(parent), center_(center), timer_(new QTimer(this)) {
    setFixedSize(360, 180);
    setWindowTitle(tr("网络诊断"));
    setStyleSheet(QStringLiteral("QDialog{background-color:" THEME_PANEL ";}"));
    setAttribute(Qt::WA_DeleteOnClose);
    connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void DiagnosisDialog::CloseDiagnosis() { accept(); }

void DiagnosisDialog::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::white);
    switch (view_) {
        case kInitial:
            frame_count_ = 0;
            painter.drawText(QRect(0, 0, 360, 160), Qt::AlignCenter, tr("如连续合成失败，可使用此工具尝试进行修复诊断"));
            PaintButton(painter, kStartButton, tr("开始诊断"));
            break;
        case kDiagnosing: {
            painter.drawText(QRect(0, 45, 360, 45), Qt::AlignCenter, tr("诊断中"));
            painter.setPen(QPen(theme::Colour(THEME_STROKE_GREY), 8));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QPointF(180, 120), 20, 20);
            painter.setPen(QPen(Qt::white, 8));
            // Angles are in sixteenths of a degree and negative ones run clockwise. A frame moves
            // the arc by 576 / 16 = 36 degrees, and the arc is 1152 / 16 = 72 degrees long; frame
            // 3 starts at -108. Ten frames make a full turn, so the modulo 20 wraps without a
            // jump.
            painter.drawArc(QRect(160, 100, 40, 40), -576 * (frame_count_ % 20), 1152);
            // A repaint with another cause counts as a frame too and shortens the animation. The
            // result appears with the next timeout, so the timer must keep running here; the
            // result view stops it.
            if (++frame_count_ >= kAnimationFrames) {
                view_ = kResult;
            }
            break;
        }
        case kResult:
        default:
            timer_->stop();
            painter.setFont(PixelFont(font(), 14));
            painter.drawText(QPoint(40, 60), tr("诊断结果："));
            painter.setFont(PixelFont(font(), 12));
            painter.drawText(QRect(40, 70, 280, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             tr("网络问题已完成检测，关闭当前窗口进行重试"));
            painter.setFont(font());
            PaintButton(painter, kConfirmButton, tr("知道了"));
            painter.drawPixmap(QRect(24, 100, 14, 14),
                               RenderedIcon(QStringLiteral(":/img/tips/info_tips"), QSize(14, 14), devicePixelRatioF()));
            painter.setPen(Qt::white);
            painter.setFont(PixelFont(font(), 10));
            painter.drawText(QRect(40, 100, 360, 20), Qt::AlignLeft | Qt::AlignVCenter,
                             tr("如重试未成功可前往【菜单栏-帮助-用户反馈】反馈本次诊断数据"));
            break;
    }
}

void DiagnosisDialog::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    // Both buttons occupy the same rectangle, so the view decides which one was hit. A null
    // center_ is resolved at this click, not at construction.
    if (view_ == kInitial && kStartButton.contains(position)) {
        (center_ != nullptr ? center_ : DiagnosisCenter::GetInstance())->StartDiagnosis();
        view_ = kDiagnosing;
        timer_->start(kFrameIntervalMs);
        update();
    } else if (view_ == kResult && kConfirmButton.contains(position)) {
        CloseDiagnosis();
    }
}

}  // namespace zerlin
