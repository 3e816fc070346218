#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zerlin {

/// A one-line text input: title, hint, the line and "取消" / "确认". Confirming emits the
/// line's text and accepts. Frameless and modal; GUI thread only.
class OpEditDialog final : public QDialog {
    Q_OBJECT
public:
    explicit OpEditDialog(QWidget* parent);

    void SetTitle(const QString& title);
    void SetHint(const QString& hint);
    /// Fills the line, selects all of it and gives it the focus.
    void SetContent(const QString& content);

    QLineEdit* line_edit() const { return line_edit_; }
    QPushButton* confirm_button() const { return confirm_button_; }
    QPushButton* cancel_button() const { return cancel_button_; }

signals:
    void ConfirmContent(QString content);

private:
    QLabel* title_label_;
    QLabel* hint_label_;
    QLineEdit* line_edit_;
    QPushButton* cancel_button_;
    QPushButton* confirm_button_;
};

}  // namespace zerlin
