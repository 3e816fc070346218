#pragma once
#include <QDialog>
#include <QRect>

namespace zerlin {

/// The notice of the two cloud audio tools, with a picture of the audio track's "工具" menu.
/// Its button only reports the press; whoever shows it closes it. GUI thread only.
class FunctionFigureGuideDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr QRect kButton{210, 300, 80, 40};

    explicit FunctionFigureGuideDialog(QWidget* parent = nullptr);

signals:
    void SlCloseGuide();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zerlin
