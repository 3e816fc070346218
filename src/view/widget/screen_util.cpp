/*
 * Works out popup corners from the registered window's position and size.
 */
#include "view/widget/screen_util.h"

namespace zerlin {

QPoint ScreenUtil::GetToastPos(int w, int h) const {
    if (main_widget_ == nullptr) {
        return {0, 0};
    }
    const QPoint p = main_widget_->pos();
    const int width = main_widget_->width();
    const int height = main_widget_->height();
    // An 800 x 600 window at (100, 50) puts a 200 x 40 toast at (400, 480).
    return {p.x() + (width / 2 - w / 2), p.y() + ((height / 4) * 3 - h / 2)};
}

QPoint ScreenUtil::GetCenterPos(int w, int h) const {
    if (main_widget_ == nullptr) {
        return {0, 0};
    }
    const QPoint p = main_widget_->pos();
    return {p.x() + (main_widget_->width() / 2 - w / 2), p.y() + (main_widget_->height() / 2 - h / 2)};
}

}  // namespace zerlin
