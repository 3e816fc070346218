#pragma once
#include <QString>

#include "view/widget/zl_toast.h"

namespace zerlin {

/// Shows why the document refused an edit (what Document::Execute or a command's Refusal hands
/// back) as the toast; an empty text is no refusal and shows nothing. Returns whether it was one.
/// GUI thread only.
inline bool ShowRefusal(const QString& refusal) {
    if (refusal.isEmpty()) {
        return false;
    }
    ZLToast::GetInstance()->ShowToast(ZLToast::kInfo, refusal);
    return true;
}

}  // namespace zerlin
