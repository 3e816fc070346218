#pragma once
#include "view/main/create_main_contract.h"

namespace zerlin {

/// The editing window's presenter: turns open requests, the works centre's answers and the
/// undo stack's changes into the window's view calls, and keeps whether the open work has
/// unsaved changes. Created by the window without a parent; GUI thread only.
class CreateMainPresenter final : public CreateMainContract::PresenterInterface {
    Q_OBJECT
public:
    explicit CreateMainPresenter(CreateMainContract::ViewInterface* view) : view_(view) {}

    void InitSn() override;

    bool IsWorkChanged() const { return work_changed_; }
    void SetWorkChanged(bool changed) { work_changed_ = changed; }

private:
    CreateMainContract::ViewInterface* view_;
    bool work_changed_ = false;
};

}  // namespace zerlin
