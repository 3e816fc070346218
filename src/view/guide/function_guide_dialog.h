#pragma once
#include <QDialog>
#include <QRect>
#include <QString>

namespace zerlin {

/// The one-bubble notice of the new interface: the guide bubble without a pointer. Reports
/// presses on its buttons; whoever shows it closes it. GUI thread only.
class FunctionGuideDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr QRect kSkipButton{150, 140, 80, 30};
    static constexpr QRect kNextButton{230, 140, 80, 30};

    explicit FunctionGuideDialog(QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QString& text() const { return text_; }

signals:
    void SlNextGuide();
    void SlCloseGuide();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QString text_;
};

}  // namespace zerlin
