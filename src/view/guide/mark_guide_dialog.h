#pragma once
#include <QDialog>
#include <QRect>
#include <QString>

namespace zerlin {

/// A bubble of the marker-lane guide: the guide bubble's look with the pointer always on top.
/// The last bubble shows only "完成". Reports presses on its buttons; the guide closes it.
/// GUI thread only.
class MarkGuideDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr QRect kSkipButton{150, 140, 80, 30};
    static constexpr QRect kNextButton{230, 140, 80, 30};

    MarkGuideDialog(QWidget* parent, bool is_last);

    void SetText(const QString& title, const QString& text);
    const QString& title() const { return title_; }
    const QString& text() const { return text_; }
    bool is_last() const { return is_last_; }

signals:
    // Signals despite their names.
    void SlNextGuide();
    void SlCloseGuide();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QString text_;
    bool is_last_;
};

}  // namespace zerlin
