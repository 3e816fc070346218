#pragma once
#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

#include "models/network/app_update_info.h"
#include "models/network/network_provider.h"

class QLabel;
class QPushButton;
class QTimer;

namespace zerlin {

/// The home page's rotating banner: one event picture at a time, the next every interval, a dot
/// per event and a details button. It fetches each event's project archive into
/// "banner_project" and unpacks it there. Built in three steps: constructor, Init,
/// setAppEvents. GUI thread only.
class AppBannerWidget : public QWidget {
    Q_OBJECT
public:
    enum BannerStyle { kColouredDots = 0, kNumberedDots = 1, kPictureDots = 2 };
    Q_ENUM(BannerStyle)

    explicit AppBannerWidget(QWidget* parent = nullptr);
    ~AppBannerWidget() override;

    void Init();

    /// What a banner project needs at most: its archive is refused beyond these.
    static constexpr int kMaxBannerEntries = 64;
    static constexpr qint64 kMaxBannerBytes = 16 * 1024 * 1024;  // all entries unpacked

    /// A name usable as the archive's, its folder's and its file's: one plain path component.
    static bool IsPlainProjectName(const QString& name);
    /// Unpacks `archive` into `target_dir` entry by entry; refuses the whole archive when one
    /// entry would land outside `target_dir`, is anything but a plain file or folder, or when it
    /// holds more entries or declares more bytes than a banner project. Links are never created
    /// nor followed, folders are made one level at a time, and a copy stops where an entry
    /// inflates past its declared size. False when something was not unpacked. Any thread.
    static bool UnpackInside(const QString& archive, const QString& target_dir);

    int current_index() const { return current_index_; }
    QTimer* timer() const { return timer_; }
    QWidget* picture_area() const { return widget_bg_; }
    QPushButton* details_button() const { return button_; }
    const QList<QLabel*>& dots() const { return dots_; }

    bool eventFilter(QObject* object, QEvent* event) override;

signals:
    void SnAppBannerClick(AppEventInfo event);
    /// A downloaded project archive has been checked and, when it is the event's, unpacked.
    void SnArchiveHandled(QString hash_id, bool unpacked);

public slots:
    void initWidget();
    void initForm();
    void changedAds();
    void changedAds(QLabel* dot);
    void downSuccess(QString url, QString path, NetworkProvider::DOWNLOAD_TYPE type, QString hash_id);
    void downFail(QString url, QString path, NetworkProvider::DOWNLOAD_TYPE type, QString hash_id);
    void startDown(AppEventInfo event);
    void setInterval(int interval);
    void setBannerFixedSize(QSize size);
    void setBannerStyle(BannerStyle style);
    void setAppEvents(QList<AppEventInfo> events);

private:
    void EmitShownEvent();

    int interval_ = 0;
    QSize dot_size_;
    BannerStyle banner_style_ = kColouredDots;
    QList<AppEventInfo> events_;
    int current_index_ = 0;
    QTimer* timer_ = nullptr;
    QList<QLabel*> dots_;
    QWidget* widget_bg_ = nullptr;
    QWidget* indicator_parent_ = nullptr;
    QPushButton* button_ = nullptr;
};

}  // namespace zerlin
