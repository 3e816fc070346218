#pragma once
#include <QString>
#include <QWidget>

#include <memory>

#include "models/network/network_provider.h"

namespace zerlin {

class MaterialData;

/// The 18 x 18 button at the start of a material row: download, downloading (with a progress
/// arc), previewing and downloaded. Every button hears every download answer of the bus and
/// acts on the ones whose id is one of its material's digests. GUI thread only.
class MaterialItemBtn final : public QWidget {
    Q_OBJECT
public:
    enum State { kNotDownloaded = 0, kDownloading = 1, kPreviewing = 2, kDownloaded = 3 };

    explicit MaterialItemBtn(QWidget* parent = nullptr);

    /// Keeps the record; a material whose files are complete starts downloaded.
    void SetData(std::shared_ptr<MaterialData> material);
    void SetState(int state);
    void SetPlaying(bool playing);
    void SetHighlight(bool highlight);

    int state() const { return state_; }
    bool highlight() const { return highlight_; }
    int arc_angle() const { return arc_angle_; }
    QSize sizeHint() const override { return {18, 18}; }

signals:
    void PlayStatus(bool play, QString path);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void CheckDownloaded();
    void StartDownload();
    void OnProgress(QString url, qlonglong received, qlonglong total, NetworkProvider::DOWNLOAD_TYPE type, QString id);
    void OnSuccess(QString url, QString path, NetworkProvider::DOWNLOAD_TYPE type, QString id);
    void OnFail(QString url, QString text, NetworkProvider::DOWNLOAD_TYPE type, QString id);
    bool IsFlow() const;

    std::shared_ptr<MaterialData> material_;
    int state_ = kNotDownloaded;
    bool highlight_ = false;
    bool main_done_ = false;
    bool audition_done_ = false;
    int arc_angle_ = 0;
};

}  // namespace zerlin
