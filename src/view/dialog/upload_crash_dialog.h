#pragma once
#include <QDialog>
#include <QString>

class QCheckBox;
class QPushButton;

namespace zerlin {

/// Asks after a crash whether its dump (and the crashed work's backup) may be sent. "允许"
/// stores the two choices and starts the upload; "拒绝" and the close button forget the dump.
/// Frameless, deletes itself on close. GUI thread only.
class UploadCrashDialog final : public QDialog {
    Q_OBJECT
public:
    UploadCrashDialog(QString dump_id, int work_id, QWidget* parent);

    QCheckBox* upload_project_box() const { return upload_project_cb_; }
    QCheckBox* no_remind_box() const { return no_rem_cb_; }

public slots:
    void onOpenLog();
    void onPost();
    void onCancel();

private:
    QString dump_id_;
    int work_id_;
    QCheckBox* upload_project_cb_;
    QCheckBox* no_rem_cb_;
};

}  // namespace zerlin
