/*
 * Carries a chat exchange between the view and the ModelProvider bus: a typed line becomes a
 * bubble and a request signal, and the signals connected in InitSn bring the answer or an error
 * text back to the view. InitSn has to run before a line is sent, or the answer reaches nobody
 * here. Beside that path, a single-shot timer puts a welcome message into the conversation.
 */
#include "view/chat/chat_presenter.h"

#include <QTimer>

#include "app/account/user_account.h"
#include "app/services/chat_module_service.h"
#include "center/sensor_center.h"
#include "models/model_provider.h"
#include "models/network/chat_info.h"
#include "models/network/chat_request_info.h"
#include "view/widget/zl_toast.h"

namespace zerlin {
namespace {

// Null when the account has no chatter, so callers test the result before using it.
std::shared_ptr<Chatter> FirstChatter() {
    const QList<std::shared_ptr<Chatter>> chatters = UserAccount::GetInstance()->GetChatters();
    return chatters.isEmpty() ? nullptr : chatters.first();
}

}  // namespace

ChatPresenter::ChatPresenter(ChatContract::ViewInterface* view, QObject* parent)
    : BasePresenterInterface(parent), view_(view), welcome_timer_(new QTimer(this)) {
    if (const auto chatter = FirstChatter()) {
        chatter_id_ = chatter->id();
    }
    welcome_timer_->setSingleShot(true);
    welcome_timer_->setInterval(kWelcomeDelayMs);
    connect(welcome_timer_, &QTimer::timeout, this, &ChatPresenter::InsertWelcomeMessage);
}

// Call it once: a second call would double the connections, and one answer would then make two
// bubbles.
void ChatPresenter::InitSn() {
    ModelProvider* bus = ModelProvider::GetInstance();
    connect(bus, &ModelProvider::SnRepChatGetReplyFailByNet, this, &ChatPresenter::SlChatReplyFail);
    connect(bus, &ModelProvider::SnRepChatGetReplySuccessByNet, this, &ChatPresenter::SlChatReplySuccess);
    connect(bus, &ModelProvider::SnRepChatLikeReplySuccessByNet, this,
            [this](std::shared_ptr<ChatInfo> message) { view_->RefreshLike(std::move(message)); });
    connect(bus, &ModelProvider::SnRepChatLikeReplyFailByNet, this,
            [this](QString text) { view_->ShowInfoToast(std::move(text)); });
    connect(ChatModuleService::GetInstance(), &ChatModuleService::SnInsertFirstShowChatMessage, this,
            &ChatPresenter::SlInsertFirstShowChatMessage);
}

void ChatPresenter::SendChatMessage(QString text) {
    const auto chatter = FirstChatter();
    const ChatRequestInfo request(chatter != nullptr ? chatter->id() : QString(), text);
    auto own = std::make_shared<ChatInfo>(QString(), UserAccount::GetInstance()->GetAvatarImgPath(), text, true);
    // Added before the request goes out, so the user's line stands above its answer.
    view_->AddMessage(own);
    SensorCenter::GetInstance()->TrackSendChat(text);
    emit ModelProvider::GetInstance()->SnReqChatGetReplyByNet(chatter_id_, request);
}

void ChatPresenter::ClickLike(std::shared_ptr<ChatInfo> message, bool like) {
    SensorCenter::GetInstance()->TrackClickLike(like);
    emit ModelProvider::GetInstance()->SnReqChatLikeByNet(std::move(message), like);
}

void ChatPresenter::SlChatReplyFail(QString text) {
    view_->ShowToast(text, ZLToast::kError);
    // A failed request ends the wait too, or the view would go on refusing new lines.
    view_->SetReady(true);
}

void ChatPresenter::SlChatReplySuccess(std::shared_ptr<ChatInfo> reply) {
    if (reply == nullptr) {
        view_->SetReady(true);
        return;
    }
    // Read before the move below gives the pointer away. The stored id goes out with the next
    // request.
    chatter_id_ = reply->chatter_id();
    view_->AddReply(std::move(reply));
}

// Starting a running timer restarts it: two signals within 300 ms give one welcome message.
void ChatPresenter::SlInsertFirstShowChatMessage() { welcome_timer_->start(); }

void ChatPresenter::InsertWelcomeMessage() {
    const auto chatter = FirstChatter();
    // The answer bubble shows rich text: the two names are escaped like any outside text.
    const QString text = tr("欢迎%1！\n"
                            "我是%2，这款歌声编辑器里的小助手。\n"
                            "编辑、演唱、导入导出，有什么不明白的都可以问我。\n"
                            "以后想找我，点窗口右上角的「聊天」按钮就行。")
                             .arg(UserAccount::GetInstance()->GetName().toHtmlEscaped(),
                                  chatter != nullptr ? chatter->name().toHtmlEscaped() : QString());
    // The avatar path has no effect on this bubble: one that isn't the user's own finds its
    // picture by chatter id.
    auto welcome = std::make_shared<ChatInfo>(chatter_id_, UserAccount::GetInstance()->GetAvatarImgPath(), text, false);
    welcome->set_hide_feedback(true);
    // AddMessage rather than AddReply: the welcome answers nothing, so a wait in progress goes on.
    view_->AddMessage(welcome);
}

}  // namespace zerlin
