#pragma once
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace zerlin {

class ChatInfo;

/// One message bubble of the chat assistant: avatar, text and, on an answer, the like and
/// dislike buttons shown while the pointer is over it. GUI thread only.
class ItemChatListWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInitialWidth = 200;

    explicit ItemChatListWidget(std::shared_ptr<ChatInfo> message, QWidget* parent = nullptr);

    /// The text's height: the label's own plus 25 px for each line break of its text.
    int GetTextHeight() const { return text_height_; }
    /// The buttons' check marks follow the message's flags.
    void RefreshLikeState();
    /// Reloads the avatar of an answer of chatter `id`.
    void RefreshChatterAvatar(QString id);

    const std::shared_ptr<ChatInfo>& message() const { return message_; }
    QLabel* content_label() const { return content_lb_; }
    QLabel* avatar_label() const { return avatar_lb_; }
    QPushButton* like_button() const { return like_btn_; }
    QPushButton* dislike_button() const { return dis_like_btn_; }
    QWidget* panel() const { return parent_; }

signals:
    void SnClickLike(bool like, std::shared_ptr<ChatInfo> message);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void BuildForm();
    void InitItem();
    void LoadAvatar();
    void OnLikeClicked(bool like);

    std::shared_ptr<ChatInfo> message_;
    int text_height_ = 0;

    QWidget* parent_ = nullptr;
    QLabel* avatar_lb_ = nullptr;
    int avatar_generation_ = 0;  // a picture decoded for an earlier load is dropped
    QLabel* content_lb_ = nullptr;
    QPushButton* like_btn_ = nullptr;
    QPushButton* dis_like_btn_ = nullptr;
};

}  // namespace zerlin
