#pragma once
#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QLabel;
class QListWidget;

namespace zerlin {

/// One row of the shortcut list: an action name and its key text. Not interactive.
class ItemShortCutKeyShow final : public QDialog {
    Q_OBJECT
public:
    ItemShortCutKeyShow(const QPair<QString, QString>& row, QWidget* parent);

    const QPair<QString, QString>& row() const { return row_; }

private:
    QPair<QString, QString> row_;
    QLabel* name_lb_;
    QLabel* key_lb_;
};

/// The read-only list of the editor's keyboard shortcuts in seven groups, key texts in this
/// platform's wording. Deletes itself when closed. GUI thread only.
class ShortcutKeyShowDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ShortcutKeyShowDialog(QWidget* parent = nullptr);

    /// (name, key text) with the key text laid out for the narrow key chip: empty reads "暂无",
    /// and two, three or five characters are broken onto lines (the last two of five together).
    static QPair<QString, QString> MakeShortcutRow(const QString& name, const QString& key);

    QListWidget* list() const { return list_widget_; }

private:
    void BuildShortcutList();
    void AddShortcutItems(const QList<QPair<QString, QString>>& rows);

    QListWidget* list_widget_;
};

}  // namespace zerlin
