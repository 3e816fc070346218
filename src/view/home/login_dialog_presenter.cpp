/*
 * Turns bus answers and timer ticks into states of the QR card. A refresh first obtains an
 * anonymous token if none is held, then asks for a QR key, and the arrival of that key starts the
 * repeating poll. The poll runs until the scan is settled or the deadline passes. InitSn has to
 * run before InitData, because requests go out as emitted signals and an answer with no slot
 * connected would be lost.
 */
#include "view/home/login_dialog_presenter.h"

#include <QTimer>

#include "models/model_provider.h"

namespace zerlin {

namespace {
// Statuses of the scan poll.
constexpr int kStatusExpired = 800;
constexpr int kStatusAuthorised = 803;
constexpr int kStatusRefused = 804;
}  // namespace

// The view is only borrowed, while the timer is a child and dies with the presenter. An empty
// clock makes Now() read the system time.
LoginDialogPresenter::LoginDialogPresenter(LoginDialogContract::ViewInterface* view, Clock clock, int poll_interval_ms)
    : view_(view), clock_(std::move(clock)), poll_interval_ms_(poll_interval_ms), poll_timer_(new QTimer(this)) {}

void LoginDialogPresenter::InitData() { RefreshQRCode(); }

void LoginDialogPresenter::InitSn() {
    ModelProvider* bus = ModelProvider::GetInstance();
    connect(bus, &ModelProvider::SnRepMaroviaLoginAnonymousSuccessByNet, this,
            &LoginDialogPresenter::SlLoginByMaroviaAnonymousSuccess);
    connect(bus, &ModelProvider::SnRepMaroviaGetQRCodeSuccessByNet, this,
            &LoginDialogPresenter::SlRefreshMaroviaQRSuccess);
    connect(bus, &ModelProvider::SnRepMaroviaQueryQRResultSuccessByNet, this,
            &LoginDialogPresenter::SlQueryQRResultSuccess);
    connect(bus, &ModelProvider::SnRepRefreshMaroviaQRFail, this, &LoginDialogPresenter::SlGetQRCodeFail);
    connect(bus, &ModelProvider::SnRepMaroviaQueryQRResultFailByNet, this, &LoginDialogPresenter::SlQueryQRResultFail);
    connect(poll_timer_, &QTimer::timeout, this, &LoginDialogPresenter::SlRollQueryQRResult);
}

void LoginDialogPresenter::RefreshQRCode() {
    view_->SetQRCodeState(LoginDialogContract::kLoading);
    // The token is kept after the first anonymous login, so later refreshes go straight to the key
    // request.
    if (!anonymous_token_.isEmpty()) {
        emit ModelProvider::GetInstance()->SnReqMaroviaGetQRCodeByNet(anonymous_token_);
    } else {
        emit ModelProvider::GetInstance()->SnReqMaroviaLoginAnonymousByNet();
    }
}

void LoginDialogPresenter::StopQueryQRResult() { poll_timer_->stop(); }

bool LoginDialogPresenter::IsPolling() const { return poll_timer_->isActive(); }

void LoginDialogPresenter::SlLoginByMaroviaAnonymousSuccess(QString access_token) {
    // Stored before the request because each scan poll sends the same token along with the key.
    anonymous_token_ = access_token;
    emit ModelProvider::GetInstance()->SnReqMaroviaGetQRCodeByNet(anonymous_token_);
}

void LoginDialogPresenter::SlRefreshMaroviaQRSuccess(QString qr_code_url, QString uni_key) {
    // A text the symbol cannot hold cannot be scanned: polling for it would only run out the clock.
    if (!view_->ShowQRCode(qr_code_url)) {
        StopQueryQRResult();
        view_->SetQRCodeState(LoginDialogContract::kFetchFailed);
        return;
    }
    qr_key_ = uni_key;
    view_->SetQRCodeState(LoginDialogContract::kShown);
    // The lifetime counts from the arrival of the key, not from the request: with 300 seconds, a
    // code shown at 12:00:00 is polled until 12:05:00.
    qr_deadline_ = Now().addSecs(qr_lifetime_s_);
    // Starting a running timer restarts it, so a refresh never leaves two polls side by side.
    poll_timer_->start(poll_interval_ms_);
}

void LoginDialogPresenter::SlQueryQRResultSuccess(QString /*message*/, int status) {
    switch (status) {
        case kStatusAuthorised:
            // Stopping the poll is left to the view here, as its contract demands.
            view_->LoginSuccess();
            break;
        case kStatusExpired:
        case kStatusRefused:
            StopQueryQRResult();
            view_->SetQRCodeState(LoginDialogContract::kExpired);
            break;
        // Other statuses leave the card as it is and the poll running.
        default:
            break;
    }
}

void LoginDialogPresenter::SlQueryQRResultFail(QString message) {
    // Polling goes on: the next look may get through. Until then the user knows the scan's state
    // is not being heard.
    if (IsPolling()) {
        view_->ShowToast(tr("网络异常，扫码结果暂未获取：") + message, 1);
    }
}

void LoginDialogPresenter::SlGetQRCodeFail(QString message) {
    view_->ShowToast(message, 1);
    view_->SetQRCodeState(LoginDialogContract::kFetchFailed);
}

void LoginDialogPresenter::SlRollQueryQRResult() {
    // The comparison is strict, so a tick exactly at the deadline already counts as expired.
    if (Now() < qr_deadline_) {
        emit ModelProvider::GetInstance()->SnReqMaroviaQueryQRResultByNet(anonymous_token_, qr_key_);
        return;
    }
    StopQueryQRResult();
    view_->SetQRCodeState(LoginDialogContract::kExpired);
}

}  // namespace zerlin
