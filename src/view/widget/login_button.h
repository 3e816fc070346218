#pragma once
#include <QPixmap>
#include <QPushButton>
#include <QString>

class QHBoxLayout;
class QLabel;

namespace zerlin {

class AvatarIcon;

/// The home page's account button: round avatar and the user's name, or "点击登录账户" while
/// nobody is logged in; logged in, a logout icon shows while the pointer is over it. A click on
/// the icon is SnLogoutClickedByLoginBt, a click elsewhere the inherited clicked. It sizes its
/// parent widget to fit. GUI thread only.
class LoginButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kMaxNameWidth = 97;

    explicit LoginButton(QWidget* parent = nullptr);

    void RefreshLoginState();
    /// Shows the default avatar at once and the user's own picture once it is decoded (off the
    /// GUI thread, at the avatar's size).
    void RefreshAvatar();

    QLabel* avatar() const;
    QLabel* name_label() const { return name_label_; }
    QLabel* logout_label() const { return logout_label_; }
    const QPixmap& default_avatar() const { return default_avatar_; }

    bool eventFilter(QObject* object, QEvent* event) override;

signals:
    void SnLogoutClickedByLoginBt();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QHBoxLayout* layout_;
    AvatarIcon* avatar_;
    QPixmap default_avatar_;
    QLabel* logout_label_;
    QPixmap logout_icon_;
    QLabel* name_label_;
    QString prompt_;
    int max_name_width_ = kMaxNameWidth;
    int avatar_generation_ = 0;  // a picture decoded for an earlier refresh is dropped
    QString logout_label_style_;
    QString name_label_style_;
};

}  // namespace zerlin
