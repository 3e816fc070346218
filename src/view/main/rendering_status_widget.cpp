/*
 * Shows the state of background synthesis in one row: a notice with a retry button while the
 * service can't be reached, a colour legend, and a progress count. The widget keeps no state of
 * its own; signals from RenderProgress and BackgroundRendering, and a one-second timer, all lead
 * to Refresh, which reads both singletons again and rewrites the row. Signal order therefore
 * doesn't matter.
 */
#include "view/main/rendering_status_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "audio/background_rendering.h"
#include "audio/render_progress.h"
#include "view/editor/render_marks.h"
#include "view/theme/palette.h"

namespace zerlin {

namespace {

// Qt style sheets write the namespace separator as "--". The rule for labels inside the notice is
// more specific than the plain QLabel rule, so their text is white.
constexpr char kRenderingStatusStyle[] =
    "zerlin--RenderingStatusWidget{background-color:" THEME_BASE ";}"
    "QLabel{color:" THEME_TEXT_DETAIL ";font-size:12px;}"
    "QWidget#render_notice{background-color:" THEME_ERROR_BACKDROP ";border-radius:3px;}"
    "QWidget#render_notice QLabel{color:white;}"
    "QPushButton#render_retry_btn{color:white;background-color:" THEME_ERROR ";border:none;border-radius:3px;"
    "padding:1px 10px;font-size:12px;}";

// The square takes its colour from RenderStateColor and the text from StateName, so the legend
// follows any change made there.
QLabel* LegendEntry(QWidget* parent, RenderProgress::State state) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<span style=\"color:%1\">■</span> %2")
                       .arg(RenderStateColor(state).name(), RenderProgress::StateName(state)));
    return label;
}

}  // namespace

RenderingStatusWidget::RenderingStatusWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rendering_status"));
    // A QWidget subclass without its own paintEvent draws a style sheet background only with this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(kHeight);
    setStyleSheet(QString::fromLatin1(kRenderingStatusStyle));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 12, 2);
    row->setSpacing(14);

    notice_ = new QWidget(this);
    notice_->setObjectName(QStringLiteral("render_notice"));
    notice_->setAttribute(Qt::WA_StyledBackground);
    auto* notice_row = new QHBoxLayout(notice_);
    notice_row->setContentsMargins(8, 0, 2, 0);
    notice_row->setSpacing(8);
    notice_text_ = new QLabel(notice_);
    notice_text_->setObjectName(QStringLiteral("render_notice_text"));
    retry_button_ = new QPushButton(tr("重试"), notice_);
    retry_button_->setObjectName(QStringLiteral("render_retry_btn"));
    retry_button_->setCursor(Qt::PointingHandCursor);
    notice_row->addWidget(notice_text_);
    notice_row->addWidget(retry_button_);
    notice_->hide();
    row->addWidget(notice_);
    row->addStretch(1);

    for (const RenderProgress::State state : {RenderProgress::State::kReady, RenderProgress::State::kRendering,
                                              RenderProgress::State::kWaiting, RenderProgress::State::kFailed}) {
        row->addWidget(LegendEntry(this, state));
    }
    count_label_ = new QLabel(this);
    count_label_->setObjectName(QStringLiteral("render_count"));
    // Reserves room so that short count texts don't shift the legend to the left of it.
    count_label_->setMinimumWidth(110);
    count_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(count_label_);

    countdown_ = new QTimer(this);
    // Not started here: Refresh runs the timer only while there are seconds to count down.
    countdown_->setInterval(1000);
    connect(countdown_, &QTimer::timeout, this, &RenderingStatusWidget::Refresh);
    connect(retry_button_, &QPushButton::clicked, this, [] { BackgroundRendering::GetInstance()->RetryNow(); });
    RenderProgress* progress = RenderProgress::GetInstance();
    connect(progress, &RenderProgress::SnChanged, this, &RenderingStatusWidget::Refresh);
    connect(progress, &RenderProgress::SnServiceReachableChanged, this, &RenderingStatusWidget::Refresh);
    connect(BackgroundRendering::GetInstance(), &BackgroundRendering::SnRetryPlanned, this,
            &RenderingStatusWidget::Refresh);
    connect(BackgroundRendering::GetInstance(), &BackgroundRendering::SnConnecting, this,
            &RenderingStatusWidget::Refresh);
    // The signals report changes only, so the first state has to be read by hand.
    Refresh();
}

void RenderingStatusWidget::Refresh() {
    RenderProgress* progress = RenderProgress::GetInstance();
    const bool unreachable = progress->IsServiceUnreachable();
    if (unreachable) {
        QString text = tr("无法连接合成服务，已合成的部分照常播放");
        const BackgroundRendering* background = BackgroundRendering::GetInstance();
        const int remaining = background->RemainingRetryMs();
        // An attempt in progress takes precedence over any remaining time. A negative remaining
        // time gives neither text nor countdown.
        if (background->IsConnecting()) {
            text += tr("，正在连接…");
            countdown_->stop();
        } else if (remaining >= 0) {
            // Rounds up to whole seconds: 2001 ms shows 3 and 1 ms still shows 1, so 0 appears
            // only when the time has run out.
            text += tr("，%1 秒后重试").arg((remaining + 999) / 1000);
            // Starting a running timer begins its interval anew, so the next tick comes a full
            // second after this refresh.
            countdown_->start();
        } else {
            countdown_->stop();
        }
        notice_text_->setText(text);
    } else {
        countdown_->stop();
    }
    notice_->setVisible(unreachable);
    // Blocks a second retry request while an attempt is under way.
    retry_button_->setEnabled(!BackgroundRendering::GetInstance()->IsConnecting());

    const RenderProgress::Counts counts = progress->WorkCounts();
    const int total = counts.total();
    QString count;
    QString tip;
    // The order of the cases matters: failures are shown only once nothing is rendering or
    // waiting, and "all done" only when none failed. With no work the label is blank. The tip is
    // filled in the failure case alone, so setting it below also removes an old failure text.
    if (total == 0) {
        count.clear();
    } else if (counts.rendering + counts.waiting > 0) {
        count = tr("正在合成 %1/%2").arg(counts.ready).arg(total);
    } else if (counts.failed > 0) {
        count = tr("%1 段合成失败").arg(counts.failed);
        tip = progress->last_failure_text();
    } else {
        count = tr("已全部合成 %1/%2").arg(counts.ready).arg(total);
    }
    count_label_->setText(count);
    count_label_->setToolTip(tip);
}

}  // namespace zerlin
