#pragma once
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "util/singleton.h"

namespace zerlin {

/// Remembers the window that popups appear over (the home page or the editing window, whichever
/// registered last) and says where a popup of a given size goes. Process-wide; GUI thread only.
class ScreenUtil final : public QObject {
    Q_OBJECT
public:
    explicit ScreenUtil(QObject* parent = nullptr) : QObject(parent) {}

    static ScreenUtil* GetInstance() { return Singleton<ScreenUtil>::GetInstance(); }

    /// Not owned; held guarded, so a destroyed window reads as none.
    void SetMainWidget(QWidget* widget) { main_widget_ = widget; }
    QWidget* GetMainWidget() const { return main_widget_; }

    /// Top-left corner of a w x h toast: centred across, its middle three quarters of the way
    /// down the window; (0, 0) without a window.
    QPoint GetToastPos(int w, int h) const;
    /// Top-left corner of a w x h popup centred on the window; (0, 0) without a window.
    QPoint GetCenterPos(int w, int h) const;

private:
    QPointer<QWidget> main_widget_;
};

}  // namespace zerlin
