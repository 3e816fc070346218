/*
 * Shows a login QR code in a frameless dialog and reflects the progress its presenter reports.
 * Setup has three steps: the constructor builds the form and the presenter, InitView fills the QR
 * box, and InitData starts the presenter. From then on the presenter's side supplies the code
 * through ShowQRCode and the state through SetQRCodeState. Both buttons and LoginSuccess stop the
 * result query before the dialog closes.
 */
#include "view/home/login_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <qrcodegen.hpp>

#include "view/theme/palette.h"
#include "view/widget/card_layout.h"
#include "view/widget/zl_spinner.h"

namespace zerlin {

namespace {

// The picture is 100 wide and the label's border adds 4 on each side, which fills the 108 box
// exactly; change these together with the border in InitView.
constexpr int kQRBoxSide = 108;
constexpr int kQRPictureSide = 100;
// QR version 5 has 17 + 4 * 5 = 37 modules per side.
constexpr int kQRVersion = 5;
constexpr int kQRMask = 2;

// `side` is in logical pixels: 16 at a ratio of 2 asks for a 32-pixel picture, which keeps icons
// sharp on dense screens.
QPixmap PictureAt(const QString& path, int side, qreal ratio) {
    QPixmap pixmap = QIcon(path).pixmap(QSize(side, side), ratio);
    return pixmap;
}

}  // namespace

LoginDialog::LoginDialog(QWidget* parent, LoginDialogPresenter::Clock clock, int poll_interval_ms)
    : QDialog(parent) {
    // Comes first because the connections below need the buttons it creates.
    SetUpForm();
    // Added to the existing flags, so the window stays a dialog.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Lets the area outside the frame's rounded corners show through.
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing destroys the dialog, accept() and reject() included, so it must be created with new
    // and its pointer not used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    presenter_ = new LoginDialogPresenter(this, std::move(clock), poll_interval_ms);
    presenter_->InitSn();
    connect(phone_button_, &QPushButton::clicked, this, [this] {
        presenter_->StopQueryQRResult();
        // Sent before reject(), so directly connected receivers run while the dialog is still
        // open.
        emit PhoneLoginButtonClicked();
        reject();
    });
    connect(close_button_, &QPushButton::clicked, this, [this] {
        presenter_->StopQueryQRResult();
        reject();
    });
}

// Deleted in the destructor body, while the dialog's own members and child widgets still exist.
LoginDialog::~LoginDialog() { delete presenter_; }

void LoginDialog::SetUpForm() {
    setWindowTitle(tr("扫码登录"));
    // The rows are tight: fixed heights 30 + 108 + 20 + 30, four gaps of 6 and the bottom margin
    // of 12 make 224, leaving 32 for the hint line.
    setFixedSize(360, 256);
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("login_frame"));
    frame->setStyleSheet(QStringLiteral("#login_frame{background:" THEME_PANEL ";border-radius:4px;}"
                                        "QLabel{color:" THEME_TEXT ";font-size:12px;}"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(6);

    auto* title_bar = new QWidget(frame);
    title_bar->setFixedHeight(30);
    title_bar->setStyleSheet(QStringLiteral("background:" THEME_HEAD_BAR ";"));
    auto* title_layout = new QHBoxLayout(title_bar);
    title_layout->setContentsMargins(12, 0, 6, 0);
    auto* title = new QLabel(QStringLiteral("扫码登录"), title_bar);
    close_button_ = new QPushButton(title_bar);
    close_button_->setObjectName(QStringLiteral("close_button"));
    close_button_->setIcon(QIcon(QStringLiteral(":/img/tips/close")));
    close_button_->setFixedSize(20, 20);
    close_button_->setFlat(true);
    title_layout->addWidget(title);
    title_layout->addStretch();
    title_layout->addWidget(close_button_);
    layout->addWidget(title_bar);

    auto* hint_layout = new QHBoxLayout;
    hint_layout->setSpacing(2);
    hint_layout->addStretch();
    hint_layout->addWidget(new QLabel(QStringLiteral("请使用"), frame));
    auto* icon = new QLabel(frame);
    icon->setPixmap(PictureAt(QStringLiteral(":/img/home/marovia_icon"), 16, devicePixelRatioF()));
    hint_layout->addWidget(icon);
    auto* app_name = new QLabel(QStringLiteral("HarbelleAPP"), frame);
    app_name->setStyleSheet(QStringLiteral("color:" THEME_ACCENT ";"));
    hint_layout->addWidget(app_name);
    hint_layout->addWidget(new QLabel(QStringLiteral("扫码登录"), frame));
    hint_layout->addStretch();
    layout->addLayout(hint_layout);

    qr_box_ = new QWidget(frame);
    qr_box_->setObjectName(QStringLiteral("qr_box"));
    qr_box_->setFixedSize(kQRBoxSide, kQRBoxSide);
    layout->addWidget(qr_box_, 0, Qt::AlignHCenter);

    state_label_ = new QLabel(QStringLiteral("二维码加载中"), frame);
    state_label_->setObjectName(QStringLiteral("state_label"));
    state_label_->setFixedHeight(20);
    state_label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(state_label_);

    phone_button_ = new QPushButton(QStringLiteral("手机号登录/注册"), frame);
    phone_button_->setObjectName(QStringLiteral("phone_button"));
    phone_button_->setFixedSize(134, 30);
    phone_button_->setStyleSheet(QStringLiteral(
        "QPushButton{background:" THEME_ACCENT ";color:" THEME_TEXT ";border-radius:4px;font-size:12px;}"));
    layout->addWidget(phone_button_, 0, Qt::AlignHCenter);
}

// Call once, before InitData. The overlay is created after the code's label so that it lies above
// it and can cover it.
void LoginDialog::InitView() {
    auto* cards = new CardLayout(qr_box_);
    cards->setSpacing(0);
    cards->setContentsMargins(0, 0, 0, 0);

    qr_label_ = new QLabel(qr_box_);
    qr_label_->setObjectName(QStringLiteral("qr_label"));
    qr_label_->setAlignment(Qt::AlignCenter);
    // Placeholder until ShowQRCode puts a real code in its place.
    qr_label_->setPixmap(PictureAt(QStringLiteral(":/img/tips/fade_qr_code"), kQRBoxSide, devicePixelRatioF()));
    qr_label_->setStyleSheet(QStringLiteral("border:4px solid white;"));
    cards->addWidget(qr_label_);

    overlay_ = new QWidget(qr_box_);
    overlay_->setObjectName(QStringLiteral("qr_overlay"));
    overlay_->setFixedSize(kQRBoxSide, kQRBoxSide);
    overlay_->setAttribute(Qt::WA_StyledBackground);
    overlay_->setStyleSheet(QStringLiteral("background-color:" THEME_OVERLAY));
    auto* overlay_layout = new QVBoxLayout(overlay_);
    overlay_layout->setSpacing(0);
    overlay_layout->setContentsMargins(0, 0, 0, 0);
    overlay_layout->setAlignment(Qt::AlignCenter);

    refresh_icon_ = new QLabel(overlay_);
    refresh_icon_->setObjectName(QStringLiteral("refresh_icon"));
    refresh_icon_->setFixedSize(40, 40);
    refresh_icon_->setPixmap(PictureAt(QStringLiteral(":/img/tips/refresh_static"), 40, devicePixelRatioF()));
    refresh_icon_->setStyleSheet(QStringLiteral("background:" THEME_TRANSPARENT ";"));
    refresh_icon_->hide();
    overlay_layout->addWidget(refresh_icon_, 0, Qt::AlignCenter);

    spinner_ = new ZLSpinner(overlay_);
    spinner_->setObjectName(QStringLiteral("qr_spinner"));
    spinner_->setFixedSize(80, 80);
    overlay_layout->addWidget(spinner_, 0, Qt::AlignCenter);
    cards->addWidget(overlay_);

    // A QLabel has no clicked signal, so the press is caught in eventFilter.
    refresh_icon_->installEventFilter(this);
}

void LoginDialog::InitData() { presenter_->InitData(); }

// A left press on the icon starts the presenter again. The icon is visible only after a failed
// fetch or an expiry, so a code still in use is not restarted this way.
bool LoginDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == refresh_icon_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        InitData();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Does nothing before InitView, when the overlay does not exist yet. A shown code removes the
// overlay; loading puts the spinner on it, failure and expiry the refresh icon. Any other state
// leaves a bare overlay and an empty label.
void LoginDialog::SetQRCodeState(int state) {
    if (overlay_ == nullptr) {
        return;
    }
    const bool offers_refresh = state == LoginDialogContract::kFetchFailed || state == LoginDialogContract::kExpired;
    overlay_->setVisible(state != LoginDialogContract::kShown);
    refresh_icon_->setVisible(offers_refresh);
    refresh_icon_->setEnabled(offers_refresh);
    spinner_->setVisible(state == LoginDialogContract::kLoading);
    switch (state) {
        case LoginDialogContract::kLoading:
            state_label_->setText(QStringLiteral("二维码加载中"));
            break;
        case LoginDialogContract::kFetchFailed:
            state_label_->setText(QStringLiteral("获取二维码失败，请轻触刷新后重试"));
            break;
        case LoginDialogContract::kExpired:
            state_label_->setText(QStringLiteral("二维码已失效，请轻触刷新后重试"));
            break;
        default:
            state_label_->clear();
            break;
    }
}

QImage LoginDialog::EncodeQRCode(const QString& text) {
    using qrcodegen::QrCode;
    using qrcodegen::QrSegment;
    // The encoder takes a zero-terminated byte string, so the text is expected to hold Latin-1
    // characters only.
    const QByteArray bytes = text.toLatin1();
    try {
        const std::vector<QrSegment> segments = QrSegment::makeSegments(bytes.constData());
        // Minimum and maximum version are equal, so the size never varies with the text. At HIGH
        // correction version 5 holds 44 bytes in byte mode; longer text throws data_too_long.
        const QrCode code =
            QrCode::encodeSegments(segments, QrCode::Ecc::HIGH, kQRVersion, kQRVersion, kQRMask, false);
        const int size = code.getSize();
        // One pixel per module; ShowQRCode does the enlarging.
        QImage image(size, size, QImage::Format_RGB888);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                image.setPixelColor(x, y, code.getModule(x, y) ? Qt::black : Qt::white);
            }
        }
        return image;
    } catch (const qrcodegen::data_too_long&) {
        // The null image is how ShowQRCode learns that the text did not fit.
        return {};
    }
}

// Returns false when the text cannot be encoded and leaves the previous picture in place. Before
// InitView it only checks that the text fits.
bool LoginDialog::ShowQRCode(QString text) {
    const QImage image = EncodeQRCode(text);
    if (image.isNull()) {
        return false;
    }
    if (qr_label_ != nullptr) {
        // 37 modules on 100 pixels is about 2.7 pixels each; the fast mode keeps edges purely
        // black and white, where smoothing would blur them grey.
        qr_label_->setPixmap(QPixmap::fromImage(
            image.scaled(kQRPictureSide, kQRPictureSide, Qt::KeepAspectRatio, Qt::FastTransformation)));
    }
    return true;
}

// The query is stopped first because accept() leads to the dialog's deletion.
void LoginDialog::LoginSuccess() {
    presenter_->StopQueryQRResult();
    accept();
}

}  // namespace zerlin
