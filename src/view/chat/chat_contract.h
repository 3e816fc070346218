#pragma once
#include <QString>

#include <memory>

#include "app/base_view_interface.h"

namespace zerlin {

class ChatInfo;

/// The chat assistant's view and presenter. GUI thread only.
class ChatContract {
public:
    class ViewInterface : public BaseViewInterface {
    public:
        ~ViewInterface() override = default;
        /// Appends a bubble and scrolls to it.
        virtual void AddMessage(std::shared_ptr<ChatInfo> message) = 0;
        /// Appends an answer and makes the dock ready for the next line.
        virtual void AddReply(std::shared_ptr<ChatInfo> message) = 0;
        virtual void SetReady(bool ready) = 0;
        /// Shows the rating flags of an answer on its bubble.
        virtual void RefreshLike(std::shared_ptr<ChatInfo> message) = 0;
        virtual void ShowInfoToast(QString text) = 0;
    };

    class PresenterInterface {
    public:
        virtual ~PresenterInterface() = default;
        virtual void SendChatMessage(QString text) = 0;
        virtual void ClickLike(std::shared_ptr<ChatInfo> message, bool like) = 0;
    };
};

}  // namespace zerlin
