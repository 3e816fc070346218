#pragma once
#include <QString>

#include "app/base_view_interface.h"

namespace zerlin {

/// The QR-code login screen's view and presenter contract.
class LoginDialogContract {
public:
    /// QR card states.
    enum QRCodeState { kLoading = 0, kShown = 1, kFetchFailed = 2, kExpired = 3 };

    class ViewInterface : public BaseViewInterface {
    public:
        virtual void SetQRCodeState(int state) = 0;
        /// Draws the symbol of `text`; false when the text does not fit the symbol.
        virtual bool ShowQRCode(QString text) = 0;
        /// Stops polling and accepts the dialog.
        virtual void LoginSuccess() = 0;
    };

    class PresenterInterface {
    public:
        virtual ~PresenterInterface() = default;
        virtual void RefreshQRCode() = 0;
        virtual void StopQueryQRResult() = 0;
    };
};

}  // namespace zerlin
