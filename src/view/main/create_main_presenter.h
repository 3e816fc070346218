#pragma once
#include <QList>

#include <memory>

#include "view/main/create_main_contract.h"

namespace zerlin {

class Document;
class UserWorkInfo;

/// The editing window's presenter: turns open requests, the works centre's answers and the
/// undo stack's changes into the window's view calls, and keeps whether the open work has
/// unsaved changes. Created by the window without a parent; GUI thread only.
class CreateMainPresenter final : public CreateMainContract::PresenterInterface {
    Q_OBJECT
public:
    /// Presents `document`, the window's, in `view`.
    CreateMainPresenter(CreateMainContract::ViewInterface* view, Document& document)
        : view_(view), document_(document) {}

    /// Loads the works list and the template works for the recent and example menus.
    void InitData() override;
    void InitSn() override;

    bool IsWorkChanged() const { return work_changed_ || changed_outside_stack_; }
    /// False also marks the undo stack's position as the saved state, so undoing back to it
    /// leaves the work unchanged.
    void SetWorkChanged(bool changed);

public slots:
    void SlLoadUserWorkInfosSuccess(QList<std::shared_ptr<UserWorkInfo>> infos);
    void SlAddNewWorkInfo(int id, std::shared_ptr<UserWorkInfo> info);

private:
    CreateMainContract::ViewInterface* view_;
    Document& document_;
    bool work_changed_ = false;
    // An edit kept off the undo stack: no undo brings the work back to its saved state.
    bool changed_outside_stack_ = false;
    // Whether an open has put a work into this window yet.
    bool work_shown_ = false;
};

}  // namespace zerlin
