#pragma once
#include <QWidget>

#include "app/base_view_interface.h"

namespace zerlin {

/// The material library panel of the editing window's "dock_material". This form is an empty
/// panel: it lists no material and imports nothing. GUI thread only.
class MaterialLibWidget final : public QWidget, public BaseViewInterface {
    Q_OBJECT
public:
    explicit MaterialLibWidget(QWidget* parent = nullptr) : QWidget(parent) {}

    void InitView() override {}
    void InitData() override {}
};

}  // namespace zerlin
