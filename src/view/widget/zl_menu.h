#pragma once
#include <QMenu>
#include <QString>

namespace zerlin {

/// The style sheets of the four ZLMenu looks.
extern const QString kZLMenuStyle0;
extern const QString kZLMenuStyle1;
extern const QString kZLMenuStyle2;
extern const QString kZLMenuStyle3;

/// The system's dark, frameless pop-up menu in one of four looks (0 context menus, 1 small
/// drop-downs, 2 the home page's work list, 3 parameter types; any other number looks like 0).
/// GUI thread only.
class ZLMenu : public QMenu {
    Q_OBJECT
public:
    /// kOneOpening: the menu deletes itself when it closes, also with a parent. kKept: a menu that
    /// is opened again and again (set on a button) lives as long as its parent.
    enum class Lifetime { kOneOpening, kKept };

    ZLMenu(QWidget* parent, int style, Lifetime lifetime = Lifetime::kOneOpening);

    static const QString& StyleSheetOf(int style);

    bool eventFilter(QObject* object, QEvent* event) override;
};

}  // namespace zerlin
