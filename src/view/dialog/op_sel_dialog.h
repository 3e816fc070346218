#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace zerlin {

/// A frameless two-choice question with a caller's title and text; "确定" gives 1, "取消" and
/// Escape 0 through finished(int). Deletes itself when closed. GUI thread only.
class OpSelDialog final : public QDialog {
    Q_OBJECT
public:
    OpSelDialog(QString title, QString text, QWidget* parent);

    /// Names the two answers after what they do instead of "确定" and "取消".
    void SetButtonTexts(const QString& confirm, const QString& cancel);

public slots:
    void confirm();
    void cancel();

private:
    QString title_;
    QString text_;
    QLabel* op_title_;
    QLabel* op_content_;
    QPushButton* cancel_bt_;
    QPushButton* confirm_bt_;
};

}  // namespace zerlin
