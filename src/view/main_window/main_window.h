#pragma once
#include <QMainWindow>

namespace zerlin {

/// The editing window. GUI thread only.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace zerlin
