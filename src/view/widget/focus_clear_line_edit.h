#pragma once
#include <QLineEdit>

namespace zerlin {

/// The hidden value field a control opens on a double-click. Enter, a click anywhere else or any
/// other loss of focus commits its text: there is no way out without committing. GUI thread only.
class FocusClearLineEdit final : public QLineEdit {
    Q_OBJECT
public:
    explicit FocusClearLineEdit(QWidget* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    /// Sent on every focus loss.
    void CommitValue(QString text);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace zerlin
