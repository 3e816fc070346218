#pragma once
#include <QObject>
#include <QString>

class QWidget;

namespace zerlin {

/// Shows a tool tip with a title and an optional key text while the pointer rests on its target.
/// A child of the target; GUI thread only.
class ZLToolTiper final : public QObject {
    Q_OBJECT
public:
    ZLToolTiper(QWidget* target, int style, const QString& title, const QString& key_text);

    QString Text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* target_;
    int style_;
    QString title_;
    QString key_text_;
};

}  // namespace zerlin
