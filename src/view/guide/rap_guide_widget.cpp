/*
 * Paints the dimmed layer of the rap guide, supplies the guide's texts and, on closing, tells the
 * track and piano services that the demonstration is over. Whoever shows the widget fills the
 * public fields that paintEvent reads; they are plain members, so a change shows only at the next
 * repaint.
 */
#include "view/guide/rap_guide_widget.h"

#include <QCloseEvent>
#include <QPainter>

#include "app/services/piano_module_service.h"
#include "app/services/track_module_service.h"
#include "view/guide/internal/guide_painting.h"
#include "works/bean/ai_singer.h"
#include "works/bean/singer_list.h"

namespace zerlin {

RapGuideWidget::RapGuideWidget(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_DeleteOnClose); }

QString RapGuideWidget::NewRapSingerName() {
    for (const auto& singer : SingerList::GetInstance()->singers()) {
        if (singer->is_rap()) {
            return singer->name();
        }
    }
    // Before the catalogue has loaded: the rap singer it ships with.
    return QStringLiteral("Vesper");
}

// Built afresh on each call, so the first title picks up the catalogue's singer once the list has
// loaded.
QList<QPair<QString, QString>> RapGuideWidget::GuideTexts() {
    return {
        {tr("新增说唱歌手【") + NewRapSingerName() + tr("】"), tr("双击选择，或拖拽头像进入已创建的说唱轨")},
        {tr("新增【说唱轨】"),
         tr("· 点击「+」可选择新增说唱轨，或通过双击说唱歌手头像创建说唱轨\n· 说唱歌手仅可拖入说唱轨")},
        {tr("说唱可选【节奏】或【自由】模式"),
         tr("· 节奏模式下，歌手将根据音符的节奏进行演唱\n· 自由模式下，歌手将根据音符的节奏和音高进行演唱")},
        {tr("新增【音高趋势】调节工具"), tr("· 在说唱轨中打开参数调节视窗，可调节音高趋势")},
        {tr("新增【素材库】"),
         tr("· 内置伴奏与节奏型\n· 下载后可双击选择或拖拽到相应轨道\n· 伴奏可拖拽至伴奏轨\n· 节奏型可拖拽至说唱轨")},
    };
}

void RapGuideWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // value() yields an empty rectangle for a missing index, so a list with fewer than six entries
    // is not read past its end.
    const QList<QRect> cutouts = two_area ? QList<QRect>{anchor_list.value(4), anchor_list.value(5)}
                                          : QList<QRect>{highlight};
    guide::PaintDimLayer(painter, size(), cutouts);
}

void RapGuideWidget::closeEvent(QCloseEvent* event) {
    emit TrackModuleService::GetInstance()->SnMaterialGuideOp(false);
    emit PianoModuleService::GetInstance()->SnMaterialGuideOp(false);
    QWidget::closeEvent(event);
}

}  // namespace zerlin
