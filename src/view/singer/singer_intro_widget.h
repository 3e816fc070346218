#pragma once
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace zerlin {

class AISinger;

/// The popup card of one singer: name, tags, introduction, picture, an audition play/stop
/// button and a link to the singer's artist page. It only announces play and stop; the row
/// that opened it turns them into audition requests. Deletes itself when it closes.
/// GUI thread only.
class SingerIntroWidget final : public QWidget {
    Q_OBJECT
public:
    SingerIntroWidget(std::shared_ptr<AISinger> singer, QWidget* parent);
    ~SingerIntroWidget() override;

    bool is_playing() const { return playing_; }
    const QString& artist_url() const { return artist_url_; }
    QLabel* name_label() const { return name_; }
    QLabel* style_label() const { return style_; }
    QLabel* describe_label() const { return describe_; }
    QPushButton* play_button() const { return play_button_; }
    QPushButton* head_img_button() const { return head_img_btn_; }
    QPushButton* jump_button() const { return jump_button_; }
    /// The play button's current icon resource.
    const QString& play_icon() const { return play_icon_; }

signals:
    void SlSingerIntroPlay();
    void SlSingerIntroStop();

public slots:
    /// Back to idle without a signal: the audition ended or another singer started.
    void StStop();

private:
    void BuildForm();
    void SetPlayIcon(const QString& resource);
    void OnPlayClicked();
    void OnJumpClicked();

    QString artist_url_;
    bool playing_ = false;
    QString play_icon_;
    QLabel* name_ = nullptr;
    QLabel* style_ = nullptr;
    QLabel* describe_ = nullptr;
    QPushButton* play_button_ = nullptr;
    QPushButton* head_img_btn_ = nullptr;
    QPushButton* jump_button_ = nullptr;
};

}  // namespace zerlin
