#pragma once
#include <QFontMetrics>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "util/singleton.h"

class QFrame;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QTimer;

namespace zerlin {

/// The process-wide transient message: one frameless window showing one text at a time with
/// the icon of its type, fading in and out; texts that arrive meanwhile wait in order.
/// GUI thread only.
class ZLToast final : public QWidget {
    Q_OBJECT
public:
    explicit ZLToast(QWidget* parent = nullptr);
    ~ZLToast() override;

    static ZLToast* GetInstance() { return Singleton<ZLToast>::GetInstance(); }

    /// The message types by their icons: a failure never takes the success tick.
    static constexpr int kSuccess = 0;
    static constexpr int kInfo = 1;
    static constexpr int kError = 3;

    /// Type 0 and 2 show the success icon, 1 information, 3 error, any other none. A text
    /// equal to the one on screen or to a waiting one is dropped, whatever its type.
    void ShowToast(int type, QString text);
    /// Shows one message at once; an empty text is dropped.
    void DisplayToast(int type, QString text);
    /// Fades the prepared toast in and starts its display time.
    void FadeIn();
    /// Displays the oldest waiting message, if any.
    void ShowNextQueued();
    /// Stops the display time and every fade and closes the window; waiting texts are not shown.
    void CloseToast();

    /// The text on screen (without "grpc"), or empty when idle.
    QString CurrentText() const;
    /// The type of the message on screen (meaningful while busy).
    int CurrentType() const { return shown_type_; }
    bool IsBusy() const { return busy_; }
    int PendingCount() const { return static_cast<int>(pending_.size()); }

    /// How long a text stays: 1500 ms below 10 characters, 2250 ms below 20, else 3000 ms.
    static int DisplayTimeMs(const QString& text);

    static constexpr int kFadeMs = 200;
    static constexpr int kMaxTextWidth = 480;

public slots:
    /// Fades the toast out; at the end the next waiting message is shown.
    void dismiss();

signals:
    void releaseAnim();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Message {
        int type;
        QString text;
    };

    void OnCloseClicked();
    QPixmap IconOfType(int type) const;
    QPropertyAnimation* StartFade(double from, double to);

    QFrame* frame_ = nullptr;
    QLabel* icon_label_ = nullptr;
    QLabel* text_label_ = nullptr;
    QPushButton* close_button_ = nullptr;
    QTimer* display_timer_ = nullptr;
    QList<Message> pending_;
    QPixmap info_icon_;
    QPixmap success_icon_;
    QPixmap error_icon_;
    QFontMetrics font_metrics_;
    bool busy_ = false;
    int shown_type_ = 0;
    // Counts displayed messages, so the end of a fade-out started for an earlier one is ignored.
    quint64 shown_serial_ = 0;
    QPointer<QPropertyAnimation> fade_out_;
};

}  // namespace zerlin
