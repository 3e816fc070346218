/*
 * Paints a track's avatar on the same fill as its header row, or a drop hint in its place. The
 * setters store one piece of state each and schedule a repaint, and paintEvent derives the whole
 * look from that state. The picture is loaded when the track is set and again when the singer's
 * avatar has been prepared.
 */
#include "view/track/singer_head_label.h"

#include <QPainter>

#include "center/singer_handle.h"
#include "view/track/image_utils.h"
#include "view/track/singer_head_bg.h"
#include "works/bean/sing_track.h"
#include "works/bean/singer_list.h"

namespace zerlin {

SingerHeadLabel::SingerHeadLabel(QWidget* parent) : QLabel(parent) {
    setScaledContents(true);
    connect(SingerHandle::GetInstance(), &SingerHandle::SnPreparedSingerAvatarSuccess, this,
            &SingerHeadLabel::RefreshAvatar);
}

void SingerHeadLabel::SetTrack(std::shared_ptr<Track> track) {
    track_ = std::move(track);
    LoadPicture();
}

void SingerHeadLabel::LoadPicture() {
    if (!track_) {
        return;
    }
    if (const auto sing = std::dynamic_pointer_cast<SingTrack>(track_)) {
        setPixmap(ImageUtils::GetIconPixmap(SingerList::GetInstance()->GetSingerImagePath(sing->singer_id()), -1, -1));
    } else {
        setPixmap(ImageUtils::GetIconPixmap(QStringLiteral(":/img/track/audio_head"), -1, -1));
    }
}

// The signal reaches every label, so all but those whose track has this singer skip the reload.
void SingerHeadLabel::RefreshAvatar(const QString& singer_id) {
    const auto sing = std::dynamic_pointer_cast<SingTrack>(track_);
    if (sing && sing->singer_id() == singer_id) {
        LoadPicture();
    }
}

void SingerHeadLabel::SetDropHint(int hint) {
    drop_hint_ = hint;
    update();
}

void SingerHeadLabel::SetSelected(bool selected) {
    selected_ = selected;
    update();
}

void SingerHeadLabel::SetRecording(bool recording) {
    recording_ = recording;
    update();
}

void SingerHeadLabel::SetHovered(bool hovered) {
    hovered_ = hovered;
    update();
}

void SingerHeadLabel::SetColor(const QString& color) {
    color_ = color;
    update();
}

void SingerHeadLabel::paintEvent(QPaintEvent* event) {
    {
        // The block ends this painter before QLabel::paintEvent opens its own, as a widget can
        // have only one active painter at a time.
        QPainter painter(this);
        painter.setPen(Qt::NoPen);
        const SingerHeadFill fill = SingerHeadFill::For(recording_, selected_, hovered_, color_);
        painter.setOpacity(fill.opacity);
        painter.setBrush(fill.color);
        painter.drawRect(rect());
    }
    if (drop_hint_ == kNoHint) {
        QLabel::paintEvent(event);
        return;
    }
    if (!track_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(QPen(QColor(track_->color()), 2));
    // The inset of 1 leaves room for half of the pen's width of 2: at 32 x 32 the ellipse is 30 x
    // 30 and its stroke just reaches the edges.
    painter.drawEllipse(QRectF(1, 1, width() - 2, height() - 2));
    QString text;
    if (drop_hint_ == kInsertAbove) {
        text = tr("上方\n插入");
    } else if (drop_hint_ == kInsertBelow) {
        text = tr("下方\n插入");
    } else {
        text = tr("替换\n歌手");
    }
    painter.setPen(Qt::white);
    QFont font;
    font.setPointSize(10);
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter, text);
}

}  // namespace zerlin
