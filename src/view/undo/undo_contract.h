#pragma once
#include "app/base_presenter_interface.h"
#include "app/base_view_interface.h"

namespace zerlin {

class Document;

/// The history view's contract with its presenter. GUI thread only.
class UndoContract {
public:
    class ViewInterface : public BaseViewInterface {
    public:
        /// Binds the history list to the document's history.
        virtual void InitViews() = 0;
        virtual void InitConnections() = 0;
    };

    // No Q_OBJECT: moc cannot handle a nested class, and this level adds no signals or slots.
    class PresenterInterface : public BasePresenterInterface {
    public:
        explicit PresenterInterface(QObject* parent = nullptr) : BasePresenterInterface(parent) {}
        /// The document whose history is shown.
        virtual Document* document() const = 0;
    };
};

}  // namespace zerlin
