#pragma once
#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace zerlin {

/// The frameless popup that renames ("完成") or removes ("取消标记") a marker. Shown and hidden
/// again and again by the marker lane; GUI thread only.
class MarkWidget final : public QWidget {
    Q_OBJECT
public:
    explicit MarkWidget(QWidget* parent);

    /// Puts the text into the field, selected and focused.
    void SetText(const QString& text);

    QLineEdit* text_field() const { return mark_text_; }
    QPushButton* cancel_button() const { return cancel_button_; }
    QPushButton* confirm_button() const { return confirm_button_; }

signals:
    void CancelMark();
    void ConfirmMark(QString text);

private:
    QLineEdit* mark_text_;
    QPushButton* cancel_button_;
    QPushButton* confirm_button_;
};

}  // namespace zerlin
