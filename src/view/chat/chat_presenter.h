#pragma once
#include <QObject>
#include <QString>

#include <memory>

#include "app/base_presenter_interface.h"
#include "view/chat/chat_contract.h"

class QTimer;

namespace zerlin {

/// Sends the user's lines to the account's first chatter, hands the answers and rating results
/// to the view and makes the welcome message. Owned by its view and destroyed with it, so a
/// late answer never reaches a view that is gone. GUI thread only.
class ChatPresenter final : public BasePresenterInterface, public ChatContract::PresenterInterface {
    Q_OBJECT
public:
    /// Delay between the dock's first showing and the welcome message.
    static constexpr int kWelcomeDelayMs = 300;

    ChatPresenter(ChatContract::ViewInterface* view, QObject* parent);

    void InitData() override {}
    /// Connects the chat answers of the bus and the first-show signal.
    void InitSn() override;

    void SendChatMessage(QString text) override;
    void ClickLike(std::shared_ptr<ChatInfo> message, bool like) override;
    void InsertWelcomeMessage();

    const QString& chatter_id() const { return chatter_id_; }
    QTimer* welcome_timer() const { return welcome_timer_; }

public slots:
    void SlChatReplyFail(QString text);
    void SlChatReplySuccess(std::shared_ptr<ChatInfo> reply);
    void SlInsertFirstShowChatMessage();

private:
    ChatContract::ViewInterface* view_;
    QString chatter_id_;
    QTimer* welcome_timer_;
};

}  // namespace zerlin
