/*
 * Shows a running export as a small frameless bar whose widgets are shown or hidden by state.
 * SetState handles the stages 0 to 3, SetProgress refreshes the percentage and ShowDone sets the
 * final state 4. All three show the window through ShowWithModality, which blocks the window below
 * during the run but not after a failure or at the end. A cancel sets cancelled_, which keeps the
 * bar hidden until state 0 or ShowDone clears it.
 */
#include "view/dialog/export_audio_progress_dialog.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include "audio/sdk/audio_sdk.h"
#include "models/model_provider.h"
#include "models/rendering/work_rendering_request_event.h"
#include "view/theme/palette.h"

namespace zerlin {

namespace {

struct Stage {
    const char* image;
    const char* text;
};

// Indexed by the state, so the order is fixed: 0 preparing, 1 percentage, 2 failed, 3 writing.
// ShowDone borrows the image of entry 3. The macro only marks the texts for translation; tr()
// looks them up when they are shown, so the context must stay this class's full name.
const Stage kStages[] = {
    {":img/tips/export_audio1", QT_TRANSLATE_NOOP("zerlin::ExportAudioProgressDialog", "正在准备导出......")},
    {":img/tips/export_audio2", QT_TRANSLATE_NOOP("zerlin::ExportAudioProgressDialog", "正在导出（%1%）")},
    {":img/tips/export_audio3", QT_TRANSLATE_NOOP("zerlin::ExportAudioProgressDialog", "导出失败，请重新尝试")},
    {":img/tips/export_audio4", QT_TRANSLATE_NOOP("zerlin::ExportAudioProgressDialog", "导出完成，文件写入中……请稍等")},
};

}  // namespace

ExportAudioProgressDialog::ExportAudioProgressDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("zerlin__ExportAudioProgressDialog"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // Without a translucent window the corners outside the body's 4-pixel radius would be filled
    // in.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    resize(157, 40);
    setFixedHeight(40);

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("widget"));
    body->setAttribute(Qt::WA_StyledBackground);
    body->setStyleSheet(QStringLiteral("#widget{background-color:" THEME_BUTTON_SECONDARY ";border-radius:4px;}"));
    outer->addWidget(body);
    auto* row = new QHBoxLayout(body);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(20);
    row->setContentsMargins(12, 10, 12, 10);
    tips_icon_label_ = new QLabel(body);
    tips_icon_label_->setObjectName(QStringLiteral("tips_icon_label"));
    tips_icon_label_->setFixedSize(20, 20);
    tips_icon_label_->setAlignment(Qt::AlignCenter);
    tips_content_label_ = new QLabel(body);
    tips_content_label_->setObjectName(QStringLiteral("tips_content_label"));
    tips_content_label_->setStyleSheet(QStringLiteral("color:" THEME_TEXT_SOFT ";font-size:14px;"));
    shut_down_label_ = new QLabel(tr("取消"), body);
    shut_down_label_->setObjectName(QStringLiteral("shut_down_label"));
    shut_down_label_->setStyleSheet(QStringLiteral("color:" THEME_TEXT_DIM ";font-size:12px;"));
    shut_down_label_->setCursor(Qt::PointingHandCursor);
    // A label has no clicked signal, so eventFilter turns a press on it into the cancel.
    shut_down_label_->installEventFilter(this);
    close_bt_ = new QPushButton(body);
    close_bt_->setObjectName(QStringLiteral("close_bt"));
    close_bt_->setFixedSize(20, 20);
    close_bt_->setIcon(QIcon(QStringLiteral(":/img/tips/close")));
    close_bt_->setIconSize(QSize(20, 20));
    close_bt_->setAutoDefault(false);
    close_bt_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    ok_bt_ = new QPushButton(tr("知道了"), body);
    ok_bt_->setObjectName(QStringLiteral("ok_bt"));
    ok_bt_->setFixedSize(60, 22);
    ok_bt_->setAutoDefault(false);
    ok_bt_->setStyleSheet(QStringLiteral(
        "QPushButton{color:" THEME_TEXT ";background-color:" THEME_ACCENT ";border:none;border-radius:4px;font-size:12px;}"));
    ok_bt_->hide();
    open_folder_bt_ = new QPushButton(tr("打开文件夹"), body);
    open_folder_bt_->setObjectName(QStringLiteral("open_folder_bt"));
    open_folder_bt_->setFixedSize(80, 22);
    open_folder_bt_->setAutoDefault(false);
    open_folder_bt_->setStyleSheet(ok_bt_->styleSheet());
    open_folder_bt_->hide();
    row->addWidget(tips_icon_label_);
    row->addWidget(tips_content_label_);
    row->addWidget(shut_down_label_);
    row->addWidget(ok_bt_);
    row->addWidget(open_folder_bt_);
    row->addWidget(close_bt_);
    // Until the end it only hides: the run goes on and its next stage shows the bar again.
    connect(close_bt_, &QPushButton::clicked, this, [this] {
        if (state_ == 4) {
            close();
        } else {
            setVisible(false);
        }
    });
    // Hiding does not trigger the delete-on-close attribute, so the same window can serve the next
    // attempt.
    connect(ok_bt_, &QPushButton::clicked, this, [this] { setVisible(false); });
    connect(open_folder_bt_, &QPushButton::clicked, this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(done_folder_));
        close();
    });
}

// Returns early when the bar is already shown the right way, which spares it a flicker at each
// stage. Otherwise it goes through hide(), because Qt applies a new modality at the next show.
void ExportAudioProgressDialog::ShowWithModality(Qt::WindowModality modality) {
    if (isVisible() && shown_modality_ == modality) {
        return;
    }
    if (isVisible()) {
        hide();
    }
    setWindowModality(modality);
    show();
}

void ExportAudioProgressDialog::showEvent(QShowEvent* event) {
    // Noted here and not in ShowWithModality, because QDialog::open() also shows this window and
    // sets its own modality.
    shown_modality_ = windowModality();
    QDialog::showEvent(event);
}

ExportAudioProgressDialog::~ExportAudioProgressDialog() { closing_ = true; }

void ExportAudioProgressDialog::SetState(int state) {
    if (state < 0 || state > 3) {
        return;
    }
    // Stages that a cancelled run still reports end here and leave the bar hidden. State 0 marks a
    // new attempt and lifts the cancel.
    if (cancelled_) {
        if (state != 0) {
            hide();
            return;
        }
        cancelled_ = false;
    }
    state_ = state;
    // The files are being written: too late to stop. A failed attempt has nothing to stop.
    const bool failed = state == 2;
    shut_down_label_->setVisible(state != 3 && !failed);
    close_bt_->setVisible(!failed);
    ok_bt_->setVisible(failed);
    open_folder_bt_->hide();
    const Stage& stage = kStages[state];
    stage_image_ = QImage(QString::fromLatin1(stage.image));
    // Makes the image count in device pixels: at a ratio of 2, an image 40 pixels wide fills the
    // 20 logical pixels of the label.
    stage_image_.setDevicePixelRatio(devicePixelRatioF());
    QString text = tr(stage.text);
    // arg() replaces %1 and leaves the second percent sign, so 42 is shown as 42%. A failure
    // without a reason keeps the general text of its stage.
    if (state == 1) {
        text = text.arg(percent_);
    } else if (failed && !failure_reason_.isEmpty()) {
        text = tr("导出失败：%1").arg(failure_reason_);
    }
    tips_content_label_->setText(text);
    tips_icon_label_->setPixmap(QPixmap::fromImage(stage_image_));
    // A failure leaves the export dialog and the window usable: the user reads why and goes on.
    ShowWithModality(failed ? Qt::NonModal : Qt::WindowModal);
    PlaceOnScreen();
}

// Ends the run: state 4 makes SetProgress ignore late percentages and lets the close button really
// close the window. One file is shown by name, while three files are shown as the number 3 with
// their names in the tooltip.
void ExportAudioProgressDialog::ShowDone(const QStringList& file_names, const QString& folder) {
    state_ = 4;
    done_folder_ = folder;
    cancelled_ = false;
    shut_down_label_->hide();
    ok_bt_->hide();
    close_bt_->show();
    open_folder_bt_->show();
    tips_content_label_->setText(file_names.size() == 1 ? tr("导出完成：%1").arg(file_names.front())
                                                        : tr("导出完成：%1 个文件").arg(file_names.size()));
    tips_content_label_->setToolTip(file_names.join(QLatin1Char('\n')));
    stage_image_ = QImage(QString::fromLatin1(kStages[3].image));
    stage_image_.setDevicePixelRatio(devicePixelRatioF());
    tips_icon_label_->setPixmap(QPixmap::fromImage(stage_image_));
    ShowWithModality(Qt::NonModal);
    PlaceOnScreen();
}

// Centres the bar horizontally, with its middle at three quarters of the available height. For an
// available area of 1920 x 1080 and a bar of 200 x 40, x is 960 - 100 = 860 and y is 810 - 20 =
// 790. The size is adjusted first because the text has just changed. Without a screen the bar
// stays where it is.
void ExportAudioProgressDialog::PlaceOnScreen() {
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        const QSize preferred = sizeHint();
        const int x = static_cast<int>(static_cast<float>(available.width()) * 0.5f -
                                       static_cast<float>(preferred.width()) * 0.5f);
        const int y = static_cast<int>(static_cast<float>(available.height()) * 0.75f -
                                       static_cast<float>(preferred.height()) * 0.5f);
        move(x, y);
    }
}

void ExportAudioProgressDialog::SetProgress(int percent) {
    if (closing_ || state_ == 4) {
        return;
    }
    // Kept so that a later SetState(1) shows the latest percentage again.
    percent_ = percent;
    tips_content_label_->setText(tr(kStages[1].text).arg(percent));
    // A bar that the user hid comes back with the next percentage; after a cancel it stays hidden.
    if (!isVisible() && !cancelled_) {
        ShowWithModality(Qt::WindowModal);
    }
}

// A left press on the cancel label is consumed; the label's other events pass through to it
// untouched.
bool ExportAudioProgressDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == shut_down_label_) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            CancelExport();
            return true;
        }
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

void ExportAudioProgressDialog::CancelExport() {
    // Set before the two cancel calls, so that a stage reported while they run already finds the
    // flag and does not show the bar again.
    cancelled_ = true;
    WorkRenderingRequestEvent request(WorkRenderingRequestEvent::kInterrupt);
    request.SetParam(WorkRenderingRequestEvent::kErrorCode, 1);
    emit ModelProvider::GetInstance()->SnReqRenderingByWorkRendering(request);
    audio::sdk::cancelExport();
    hide();
}

}  // namespace zerlin
