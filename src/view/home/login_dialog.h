#pragma once
#include <QDialog>
#include <QImage>
#include <QString>

#include "view/home/login_dialog_contract.h"
#include "view/home/login_dialog_presenter.h"

class QLabel;
class QPushButton;

namespace zerlin {

class ZLSpinner;

/// The QR-code login dialog: the symbol, its state card and the way to the browser login.
/// Closes Accepted after a successful scan, Rejected otherwise; deletes itself on close.
/// GUI thread only.
class LoginDialog final : public QDialog, public LoginDialogContract::ViewInterface {
    Q_OBJECT
public:
    explicit LoginDialog(QWidget* parent = nullptr, LoginDialogPresenter::Clock clock = {},
                         int poll_interval_ms = LoginDialogPresenter::kPollIntervalMs);
    ~LoginDialog() override;

    void InitView() override;
    void InitData() override;
    void SetQRCodeState(int state) override;
    bool ShowQRCode(QString text) override;
    void LoginSuccess() override;

    /// The 37 × 37 picture of the version-5, level-H, mask-2 symbol of `text`'s Latin-1 bytes;
    /// a null image when the text does not fit.
    static QImage EncodeQRCode(const QString& text);

    LoginDialogPresenter* presenter() const { return presenter_; }

signals:
    void PhoneLoginButtonClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUpForm();

    LoginDialogPresenter* presenter_ = nullptr;
    QWidget* qr_box_ = nullptr;
    QLabel* qr_label_ = nullptr;
    QWidget* overlay_ = nullptr;
    QLabel* refresh_icon_ = nullptr;
    ZLSpinner* spinner_ = nullptr;
    QLabel* state_label_ = nullptr;
    QPushButton* phone_button_ = nullptr;
    QPushButton* close_button_ = nullptr;
};

}  // namespace zerlin
