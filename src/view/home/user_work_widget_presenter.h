#pragma once
#include <QList>
#include <QString>

#include <memory>

#include "app/base_presenter_interface.h"
#include "view/home/user_work_widget_contract.h"

namespace zerlin {

/// The recent-works list's rules: loading from the works centre, renaming a work's folder and
/// file on disk, deleting entries (optionally into the trash) and showing a file in the file
/// manager. Created by its view without a parent; GUI thread only.
class UserWorkWidgetPresenter final : public BasePresenterInterface, public UserWorkWidgetContract::PresenterInterface {
    Q_OBJECT
public:
    explicit UserWorkWidgetPresenter(UserWorkWidgetContract::ViewInterface* view);

    /// Loads the works list.
    void InitData() override;
    void InitSn() override;

    void RenameWork(int id, QString name) override;
    void DeleteWorks(QList<int> ids, bool delete_file) override;
    void ExploreWork(int id) override;

public slots:
    void SlLoadUserWorkSuccess(QList<std::shared_ptr<UserWorkInfo>> infos);
    void SlAddNewWork(uint id, std::shared_ptr<UserWorkInfo> info);
    void SlModifyTimeChanged();

private:
    UserWorkWidgetContract::ViewInterface* view_;
};

}  // namespace zerlin
