#pragma once
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "util/singleton.h"

class QLabel;
class QTimer;

namespace zerlin {

/// The process-wide transient message: one frameless window showing one text at a time with
/// the icon of its type; texts that arrive meanwhile wait in order. GUI thread only.
class ZlToast final : public QWidget {
    Q_OBJECT
public:
    explicit ZlToast(QWidget* parent = nullptr);
    ~ZlToast() override;

    static ZlToast* GetInstance() { return Singleton<ZlToast>::GetInstance(); }

    /// Type 0 and 2 show the success icon, 1 information, 3 error, any other none. A text
    /// equal to the one on screen or to a waiting one is dropped.
    void ShowToast(int type, QString text);
    /// Stops the display time and closes the window; waiting texts are not shown.
    void CloseToast();

    /// The text on screen (without "grpc"), or empty when idle.
    QString CurrentText() const;
    bool IsBusy() const { return busy_; }
    int PendingCount() const { return static_cast<int>(pending_.size()); }

    /// How long a text stays: 1500 ms below 10 characters, 2250 ms below 20, else 3000 ms.
    static int DisplayTimeMs(const QString& text);

public slots:
    void dismiss();

private:
    struct Message {
        int type;
        QString text;
    };

    void DisplayToast(int type, QString text);
    void ShowNextQueued();
    QPixmap IconOfType(int type) const;

    QLabel* icon_label_ = nullptr;
    QLabel* text_label_ = nullptr;
    QTimer* display_timer_ = nullptr;
    QList<Message> pending_;
    QPixmap info_icon_;
    QPixmap success_icon_;
    QPixmap error_icon_;
    bool busy_ = false;
};

}  // namespace zerlin
