#pragma once
#include <QDialog>

class QCheckBox;
class QPushButton;

namespace zerlin {

/// Warns that an accompaniment from the material library replaces the project's tempo, with a
/// box that turns the warning off. Confirming stores whether to warn again
/// ("preferences" / "preferences_material_set_bpm_1") and accepts; cancelling rejects and stores
/// nothing. Deletes itself when closed. GUI thread only.
class ImportBgmDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ImportBgmDialog(QWidget* parent);

public slots:
    void onPost();
    void onCancel();

private:
    QCheckBox* dont_remind_box_ = nullptr;
    QPushButton* cancel_bt_ = nullptr;
    QPushButton* post_bt_ = nullptr;
};

}  // namespace zerlin
