#pragma once
#include <QString>

#include <memory>

#include "app/base_presenter_interface.h"
#include "app/base_view_interface.h"

namespace zerlin {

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
    };
    // No Q_OBJECT: moc cannot handle a nested class, and this level adds no signals or slots.
    class PresenterInterface : public BasePresenterInterface {
    public:
        explicit PresenterInterface(QObject* parent = nullptr) : BasePresenterInterface(parent) {}
    };
};

}  // namespace zerlin
