#pragma once
#include <QMenu>
#include <QStringList>

namespace zerlin {

/// A list menu that dialogs fill with strings; callers read the picked action from `triggered`.
/// Deletes itself on close; GUI thread only.
class MenuCommon final : public QMenu {
    Q_OBJECT
public:
    MenuCommon(int minimum_width, QWidget* parent);

    /// Replaces every entry; the one at `checked_index` is checked (none when out of range).
    void SetItems(const QStringList& items, int checked_index);

signals:
    void SetTone(QString tone);
};

}  // namespace zerlin
