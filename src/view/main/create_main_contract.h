#pragma once
#include <QList>
#include <QString>

#include <memory>

#include "app/base_presenter_interface.h"
#include "app/base_view_interface.h"

namespace zerlin {

class AudioPattern;
class TemplateWorkInfo;
class UserWorkInfo;
class Work;

/// The editing window's contract with its presenter. GUI thread only.
class CreateMainContract {
public:
    class ViewInterface : public BaseViewInterface {
    public:
        /// Restores the geometry (or maximizes on a first start) and starts an editing period.
        virtual void ShowCreateWindow() = 0;
        virtual void OpenWorkSuccess(std::shared_ptr<Work> work) = 0;
        /// `text` is the works centre's reason, shown to the user.
        virtual void OpenWorkFail(QString text) = 0;
        /// Gives the piano roll all the height the other widgets leave.
        virtual void MaxPianoArea() = 0;

        /// The works list without the open work; the view keeps the first 15.
        virtual void RefreshRecentWorks(QList<std::shared_ptr<UserWorkInfo>> infos) = 0;
        virtual void AddRecentWork(std::shared_ptr<UserWorkInfo> info) = 0;
        virtual void SaveWorkSuccess(bool save_as) = 0;
        virtual void SaveWorkFail(QString path, QString text) = 0;
        /// Whether the open work has changes that closing would ask about.
        virtual void ShowUnsavedChanges(bool unsaved) = 0;
        /// Leaves the open work for the project file at `path` (after the unsaved-changes question).
        virtual void OpenDropWork(QString path) = 0;
        virtual void LoadExampleWorks(QList<std::shared_ptr<TemplateWorkInfo>> works) = 0;
        /// The cloud-task entries; an empty path asks for a file first.
        virtual void AddA2MTask(QString path, std::shared_ptr<AudioPattern> pattern) = 0;
        virtual void AddWaveSplitTask(QString path, QString name) = 0;
    };
    // No Q_OBJECT: moc cannot handle a nested class, and this level adds no signals or slots.
    class PresenterInterface : public BasePresenterInterface {
    public:
        explicit PresenterInterface(QObject* parent = nullptr) : BasePresenterInterface(parent) {}
    };
};

}  // namespace zerlin
