#pragma once
#include <QDialog>

#include "models/network/app_update_info.h"

namespace zerlin {

/// Offers the newer release the update check found: its version and notes, "忽略此版本" (that
/// build is not offered again unless forced) and "稍后". Both end the dialog rejected. This
/// form does not download or install. Deletes itself on close. GUI thread only.
class UpdateVersionDialog final : public QDialog {
    Q_OBJECT
public:
    UpdateVersionDialog(AppReleaseInfo release, QWidget* parent);

public slots:
    void OnIgnore();
    void OnLater();

private:
    AppReleaseInfo release_;
};

}  // namespace zerlin
