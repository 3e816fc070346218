#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>

#include "view/chat/chat_contract.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace zerlin {

class ChatInfo;
class ChatPresenter;
class ItemChatListWidget;

/// The chat assistant of the editing window's "dock_chat": the conversation with the account's
/// first chatter as a list of bubbles, and the input line. One line is awaited at a time.
/// The conversation lives only as long as the dock. GUI thread only.
class ChatWidget final : public QWidget, public ChatContract::ViewInterface {
    Q_OBJECT
public:
    explicit ChatWidget(QWidget* parent = nullptr);
    ~ChatWidget() override;

    void InitView() override;
    void InitData() override {}
    void AddMessage(std::shared_ptr<ChatInfo> message) override;
    void AddReply(std::shared_ptr<ChatInfo> message) override;
    void SetReady(bool ready) override;
    void RefreshLike(std::shared_ptr<ChatInfo> message) override;
    void ShowInfoToast(QString text) override;

    ChatPresenter* presenter() const { return presenter_.get(); }
    bool ready() const { return ready_; }
    QLabel* title_label() const { return title_lb_; }
    QLineEdit* input() const { return send_et_; }
    QLabel* send_icon() const { return send_lb_; }
    QListWidget* list() const { return list_widget_; }
    /// The bubble of list row `index`.
    ItemChatListWidget* BubbleAt(int index) const;

public slots:
    void SlEtTextChanged();
    void SlEtReturnPressed();
    void SlPreparedChatterAvatarSuccess(QString id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();

    std::unique_ptr<ChatPresenter> presenter_;
    QString chatter_name_;
    QString idle_placeholder_;
    QString busy_placeholder_;
    std::map<std::shared_ptr<ChatInfo>, QPointer<ItemChatListWidget>> bubbles_;
    bool ready_ = true;

    QLabel* title_lb_ = nullptr;
    QLabel* test_lb_ = nullptr;
    QListWidget* list_widget_ = nullptr;
    QLineEdit* send_et_ = nullptr;
    QLabel* send_lb_ = nullptr;
};

}  // namespace zerlin
