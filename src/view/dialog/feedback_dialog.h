#pragma once
#include <QDialog>

class QLabel;

namespace zerlin {

/// Points the user to the customer-service page: a left press on "联系我们" opens it in the
/// system browser and leaves the dialog open. Deletes itself on close. GUI thread only.
class FeedbackDialog final : public QDialog {
    Q_OBJECT
public:
    explicit FeedbackDialog(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* contact_lb_ = nullptr;
};

}  // namespace zerlin
