#pragma once
#include <QDateTime>
#include <QString>

#include <functional>

#include "app/base_presenter_interface.h"
#include "view/home/login_dialog_contract.h"

class QTimer;

namespace zerlin {

/// Drives the music platform's QR login over the bus: an anonymous login (once per dialog), a QR
/// key, then a poll of the scan state every interval until the code's lifetime ends.
/// Created by its dialog without a parent; GUI thread only.
class LoginDialogPresenter final : public BasePresenterInterface, public LoginDialogContract::PresenterInterface {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    static constexpr int kQRLifetimeSeconds = 300;
    static constexpr int kPollIntervalMs = 1000;

    explicit LoginDialogPresenter(LoginDialogContract::ViewInterface* view, Clock clock = {},
                                  int poll_interval_ms = kPollIntervalMs);

    /// Starts the QR flow.
    void InitData() override;
    /// Connects the bus answers and the poll timer.
    void InitSn() override;
    void RefreshQRCode() override;
    void StopQueryQRResult() override;

    bool IsPolling() const;
    const QDateTime& qr_deadline() const { return qr_deadline_; }

public slots:
    void SlLoginByMaroviaAnonymousSuccess(QString access_token);
    void SlRefreshMaroviaQRSuccess(QString qr_code_url, QString uni_key);
    void SlQueryQRResultSuccess(QString message, int status);
    void SlGetQRCodeFail(QString message);
    /// A look at the scan state failed while polling: said, and polling goes on.
    void SlQueryQRResultFail(QString message);
    void SlRollQueryQRResult();

private:
    QDateTime Now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

    LoginDialogContract::ViewInterface* view_;
    Clock clock_;
    int qr_lifetime_s_ = kQRLifetimeSeconds;
    int poll_interval_ms_;
    QString anonymous_token_;
    QString qr_key_;
    QDateTime qr_deadline_;
    QTimer* poll_timer_;
};

}  // namespace zerlin
