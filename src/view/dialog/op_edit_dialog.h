#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTextEdit;

namespace zerlin {

/// A frameless text-input dialog: "确定" emits ConfirmContent with the plain text and
/// accepts; "取消" and Escape reject without a signal. Show with open(); deletes itself when
/// closed. GUI thread only.
class OpEditDialog final : public QDialog {
    Q_OBJECT
public:
    explicit OpEditDialog(QWidget* parent);

    void SetTitle(QString title);
    /// Fills the text, selects all of it and gives it the keyboard focus.
    void SetContent(QString content);
    void SetHint(QString hint);

signals:
    void ConfirmContent(QString text);

public slots:
    void confirm();
    void cancel();

private:
    QLabel* op_title_;
    QTextEdit* content_line_edit_;
    QLabel* hint_label_;
    QPushButton* cancel_bt_;
    QPushButton* confirm_bt_;
};

}  // namespace zerlin
