#pragma once
#include <QWidget>

namespace zerlin {

/// An empty 400 x 300 form with no behaviour; nothing places it yet. GUI thread only.
class RightToolBar final : public QWidget {
    Q_OBJECT
public:
    explicit RightToolBar(QWidget* parent = nullptr);
};

}  // namespace zerlin
