#pragma once
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

namespace zerlin {

class ZLToolTip;

/// Shows a `ZLToolTip` under its target while the pointer moves over it, in place of Qt's own
/// tool tips. A child of the target, so it goes with it; owns its tip window, made at its first
/// use (a window full of targets would otherwise build every tip up front). GUI thread only.
class ZLToolTiper final : public QObject {
    Q_OBJECT
public:
    using HitTest = std::function<bool(QWidget* target, const QPoint& pos)>;
    using AnchorRect = std::function<QRect(QWidget* target)>;

    /// An empty `key_text` gives a tip with the title only.
    ZLToolTiper(QWidget* target, int style, const QString& title, const QString& key_text);
    ~ZLToolTiper() override;

    void SetTitle(const QString& title);
    /// Limits the tip to a part of the target (`pos` in target coordinates).
    void SetHitTest(HitTest hit_test) { hit_test_ = std::move(hit_test); }
    /// The global rectangle under which the tip is placed.
    void SetAnchorRect(AnchorRect anchor_rect) { anchor_rect_ = std::move(anchor_rect); }

    ZLToolTip* tip() const;

    /// Centres `tip` under `anchor`, its top edge its own height plus 3 px below the anchor's top.
    static void PlaceTip(QWidget* tip, const QRect& anchor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int style_;
    QString title_;
    QString key_text_;
    mutable ZLToolTip* tip_ = nullptr;
    HitTest hit_test_;
    AnchorRect anchor_rect_;
    bool suppressed_ = false;
    QPointer<QWidget> target_;
};

}  // namespace zerlin
