#pragma once
#include <QString>

namespace zerlin {

/// One message of the chat panel. Made on the network thread; after it is handed over only the
/// chat panel changes its flags, on the GUI thread.
class ChatInfo {
public:
    ChatInfo() = default;
    ChatInfo(QString chatter_id, QString avatar_path, QString content, bool is_self)
        : chatter_id_(std::move(chatter_id)),
          avatar_path_(std::move(avatar_path)),
          content_(std::move(content)),
          is_self_(is_self) {}

    /// Empty for the user's own messages.
    const QString& chatter_id() const { return chatter_id_; }
    void set_chatter_id(const QString& id) { chatter_id_ = id; }
    const QString& avatar_path() const { return avatar_path_; }
    void set_avatar_path(const QString& path) { avatar_path_ = path; }
    const QString& content() const { return content_; }
    void set_content(const QString& content) { content_ = content; }
    const QString& trace_id() const { return trace_id_; }
    void set_trace_id(const QString& id) { trace_id_ = id; }
    const QString& message_id() const { return message_id_; }
    void set_message_id(const QString& id) { message_id_ = id; }
    /// The answering persona: "VtId" of a reply, "BeingId" of feedback.
    const QString& being_id() const { return being_id_; }
    void set_being_id(const QString& id) { being_id_ = id; }

    bool is_self() const { return is_self_; }
    void set_is_self(bool is_self) { is_self_ = is_self; }
    bool is_liked() const { return is_liked_; }
    void set_is_liked(bool liked) { is_liked_ = liked; }
    bool is_disliked() const { return is_disliked_; }
    void set_is_disliked(bool disliked) { is_disliked_ = disliked; }
    /// No like or dislike buttons (the welcome message).
    bool hide_feedback() const { return hide_feedback_; }
    void set_hide_feedback(bool hide) { hide_feedback_ = hide; }

private:
    QString chatter_id_;
    QString avatar_path_;
    QString content_;
    QString trace_id_;
    QString message_id_;
    QString being_id_;
    bool is_self_ = false;
    bool is_liked_ = false;
    bool is_disliked_ = false;
    bool hide_feedback_ = false;
};

}  // namespace zerlin
