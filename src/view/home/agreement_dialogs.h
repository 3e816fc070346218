#pragma once
#include <QDialog>

class QCheckBox;
class QPushButton;

namespace zerlin {

/// Asks for consent to the user agreement and the privacy policy; Accepted only with the box
/// ticked. Frameless, modal, deletes itself on close. GUI thread only.
class UserAgreementDialog final : public QDialog {
    Q_OBJECT
public:
    explicit UserAgreementDialog(QWidget* parent = nullptr);

public slots:
    void onAgreeClick();
    void onDeclineClick();
    void onAgreementClick();
    void onPrivacyClick();
    void onAgreeBoxToggled(bool checked);

private:
    QCheckBox* agree_box_ = nullptr;
    QPushButton* agree_button_ = nullptr;
};

/// The real-name and deep-synthesis notice shown before the account's first work; confirming
/// emits haveShowClick, so it is read once per account. GUI thread only.
class FirstWorkNoticeDialog final : public QDialog {
    Q_OBJECT
public:
    explicit FirstWorkNoticeDialog(QWidget* parent = nullptr);

signals:
    void haveShowClick();
};

/// Tells the user that the service has closed the account. GUI thread only.
class BlackUserDialog final : public QDialog {
    Q_OBJECT
public:
    explicit BlackUserDialog(QWidget* parent = nullptr);

public slots:
    void onPost();
};

}  // namespace zerlin
