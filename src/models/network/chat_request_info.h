#pragma once
#include <QMetaType>
#include <QString>

namespace zerlin {

/// One chat request as it travels over the bus: the chat persona and the user's line.
class ChatRequestInfo {
public:
    ChatRequestInfo() = default;
    ChatRequestInfo(QString chatter_id, QString text) : chatter_id_(std::move(chatter_id)), text_(std::move(text)) {}

    const QString& chatter_id() const { return chatter_id_; }
    const QString& text() const { return text_; }

private:
    QString chatter_id_;
    QString text_;
};

}  // namespace zerlin

Q_DECLARE_METATYPE(zerlin::ChatRequestInfo)
