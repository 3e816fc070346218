#pragma once
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;

namespace zerlin {

/// The search field over the home page's works lists. Its text turns white once something is
/// typed and grey again when emptied; every change is signalled. GUI thread only.
class ZerlinSearch : public QWidget {
    Q_OBJECT
public:
    explicit ZerlinSearch(QWidget* parent = nullptr);

    virtual QString BaseStyleSheet();
    virtual QString EmptyTextStyleSheet();
    virtual QString TextStyleSheet();

    QString GetText() const;
    void SetPlaceholderText(const QString& text);

signals:
    void ChangeText();

public slots:
    void OnTextChanged(QString text);

private:
    QFrame* search_frame_;
    QLabel* search_icon_;
    QLineEdit* search_line_;
};

}  // namespace zerlin
