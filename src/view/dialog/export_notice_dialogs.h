#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zerlin {

/// Tells the user that the exported audio carries a visible AI label. exec() gives 1 for the
/// export with the label ("直接导出"), 0 for the request of a version without it (also Escape).
/// GUI thread only.
class ExportHintDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ExportHintDialog(QWidget* parent = nullptr);

private:
    QLabel* title_label_ = nullptr;
    QLabel* body_label_ = nullptr;
    QPushButton* unlabelled_button_ = nullptr;
    QPushButton* export_button_ = nullptr;
};

/// The responsibility statement before an export without the visible label: the box must be
/// ticked before "同意并导出" accepts. exec() gives 1 to export without the label, 0 to go back.
/// GUI thread only.
class ExportNoTagDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ExportNoTagDialog(QWidget* parent = nullptr);

private slots:
    void OpenStatement();
    void OnAgreeAndExport();
    void OnAgreeToggled(bool ticked);

private:
    QLabel* title_label_ = nullptr;
    QLabel* body_label_ = nullptr;
    QCheckBox* check_box_ = nullptr;
    QPushButton* statement_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QPushButton* agree_button_ = nullptr;
};

}  // namespace zerlin
