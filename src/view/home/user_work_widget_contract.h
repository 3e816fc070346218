/*
 * Declares the calls between the recent-works list and its presenter as abstract classes, so the
 * presenter can drive a view knowing only the interface.
 */
#pragma once
#include <QList>
#include <QString>

#include <memory>

#include "app/base_view_interface.h"

namespace zerlin {

class UserWorkInfo;

/// The recent-works list's view and presenter contract.
class UserWorkWidgetContract {
public:
    class ViewInterface : public BaseViewInterface {
    public:
        virtual void AddWorkItem(std::shared_ptr<UserWorkInfo> info) = 0;
        virtual void ShowWorks(QList<std::shared_ptr<UserWorkInfo>> infos) = 0;
        virtual void SortWorks() = 0;
        // Takes the full new path; RenameWork below takes the bare name.
        virtual void RenameWorkItem(int id, QString path) = 0;
        // Only drops entries; DeleteWorks deals with records and files.
        virtual void RemoveWorkItems(QList<int> ids) = 0;
    };

    class PresenterInterface {
    public:
        virtual ~PresenterInterface() = default;
        virtual void RenameWork(int id, QString name) = 0;
        virtual void DeleteWorks(QList<int> ids, bool delete_file) = 0;
        virtual void ExploreWork(int id) = 0;
    };
};

}  // namespace zerlin
