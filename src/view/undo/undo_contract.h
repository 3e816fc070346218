#pragma once
#include "app/base_presenter_interface.h"
#include "app/base_view_interface.h"

class QUndoStack;

namespace zerlin {

/// The history view's contract with its presenter. GUI thread only.
class UndoContract {
public:
    class ViewInterface : public BaseViewInterface {
    public:
        /// Binds the history list to the presenter's stack.
        virtual void InitViews() = 0;
        virtual void InitConnections() = 0;
    };

    // No Q_OBJECT: moc cannot handle a nested class, and this level adds no signals or slots.
    class PresenterInterface : public BasePresenterInterface {
    public:
        explicit PresenterInterface(QObject* parent = nullptr) : BasePresenterInterface(parent) {}
        virtual QUndoStack* stack() const = 0;
    };
};

}  // namespace zerlin
