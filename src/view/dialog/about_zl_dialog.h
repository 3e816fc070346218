#pragma once
#include <QDialog>

class QKeyEvent;

namespace zerlin {

/// The product's logo, version and build, the rights notice and the links to the user agreement
/// and the privacy policy (each opens the document and closes). The key 1 switches the master
/// peak limiter preference on for the next start. Deletes itself on close. GUI thread only.
class AboutZLDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kBuildNumber = 42;

    explicit AboutZLDialog(QWidget* parent = nullptr);

public slots:
    void onUserAgreementClick();
    void onPrivacyPolicyClick();
    void onOpenSourceNoticesClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace zerlin
