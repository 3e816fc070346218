#pragma once
#include <QLineEdit>
#include <QString>

namespace zerlin {

/// An in-place editor laid over a name. The owner starts it with the current name and, when it
/// finishes, reads `edit_text_`: the typed text after FinishEdit, the starting name after Escape.
class RenameLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit RenameLineEdit(QWidget* parent = nullptr);

    void StartEdit(const QString& text);
    void FinishEdit();

    QString edit_text_;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace zerlin
