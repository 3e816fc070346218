#pragma once
#include <QWidget>

#include "app/base_view_interface.h"

namespace zerlin {

/// The chat assistant panel of the editing window's "dock_chat". This form is an empty panel:
/// it shows no conversation and sends nothing. GUI thread only.
class ChatWidget final : public QWidget, public BaseViewInterface {
    Q_OBJECT
public:
    explicit ChatWidget(QWidget* parent = nullptr) : QWidget(parent) {}

    void InitView() override {}
    void InitData() override {}
};

}  // namespace zerlin
