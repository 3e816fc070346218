#pragma once
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;

namespace zerlin {

/// The search box of the side panels: an icon and a line edit in a dark frame. GUI thread only.
class SingerSearchWidget : public QWidget {
    Q_OBJECT
public:
    explicit SingerSearchWidget(QWidget* parent = nullptr);

    QString GetText() const;
    void SetPlaceholderText(const QString& text);

    QLineEdit* line_edit() const { return search_singer_; }

signals:
    /// On every change of the text, without delay.
    void ChangeText();

public slots:
    void OnTextChanged(QString text);

private:
    QFrame* search_frame_;
    QLabel* search_icon_;
    QLineEdit* search_singer_;
};

}  // namespace zerlin
