#pragma once
#include <QWidget>

namespace zerlin {

/// A plain dim layer to lay under a notice bubble. GUI thread only.
class FunctionGuideWidget final : public QWidget {
    Q_OBJECT
public:
    explicit FunctionGuideWidget(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zerlin
