/*
 * Routes a view's toast and loading calls to the process-wide widgets, which views keeping these
 * defaults therefore share.
 */
#include "app/base_view_interface.h"

#include "view/widget/zl_loading.h"
#include "view/widget/zl_toast.h"

namespace zerlin {

void BaseViewInterface::ShowToast(QString text, int type) { ZLToast::GetInstance()->ShowToast(type, text); }

void BaseViewInterface::ShowLoading() { ZLLoading::GetInstance()->StartLoading(); }

void BaseViewInterface::HideLoading() { ZLLoading::GetInstance()->StopLoading(); }

}  // namespace zerlin
