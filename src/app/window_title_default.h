#pragma once
#include <QObject>
#include <QString>

namespace zerlin {

/// Gives every window shown without a title the product's name. Without it the platform names
/// such a window after the application ("Zerlin3") in task bars and window lists. Installed on
/// the application; GUI thread only.
class WindowTitleDefault final : public QObject {
    Q_OBJECT
public:
    static constexpr char kTitle[] = "Harbelle·Zerlin";

    explicit WindowTitleDefault(QObject* parent = nullptr) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace zerlin
