#pragma once
#include <QString>
#include <QWidget>

#include "app/base_view_interface.h"

namespace zerlin {

/// The home page view. So far it only opens the works files handed to the home module; its
/// page comes with the home screen. GUI thread only.
class HomeWidget final : public QWidget, public BaseViewInterface {
    Q_OBJECT
public:
    explicit HomeWidget(QWidget* parent = nullptr);

    void InitView() override;
    void InitData() override;

public slots:
    void SlOpenProgramWorkPath(QString path);

private:
    /// The export choices of the last run, into the option centre; nothing when none are stored.
    void LoadExportSetting();
};

}  // namespace zerlin
