#pragma once
#include <QString>

namespace zerlin {

/// Base of every screen's view contract. The view's constructor creates its presenter and
/// calls its InitSn; whoever shows the view then calls InitView and InitData, in that order.
/// GUI thread only.
class BaseViewInterface {
public:
    virtual ~BaseViewInterface() = default;

    /// Builds the view's children and layout.
    virtual void InitView() = 0;
    /// Starts the screen; as a rule asks the presenter to load its first data.
    virtual void InitData() = 0;

    /// Shows `text` on the process-wide toast (type 0 and 2 success, 1 information, 3 error).
    virtual void ShowToast(QString text, int type);
    virtual void ShowLoading();
    virtual void HideLoading();
};

}  // namespace zerlin
