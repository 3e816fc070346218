/*
 * Builds the header row of a material list as seven fixed-width labels. It lays out the
 * accompaniment columns first, then rewrites them in place for a pattern list, so both kinds keep
 * seven labels under the same indexes.
 */
#include "view/material/item_tab_widget.h"

#include "view/theme/palette.h"

#include <QHBoxLayout>
#include <QLabel>

namespace zerlin {

ItemTabWidget::ItemTabWidget(bool accompaniment, QWidget* parent) : QWidget(parent), accompaniment_(accompaniment) {
    setObjectName(QStringLiteral("item_tab"));
    // A plain QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#item_tab{background-color:" THEME_PANEL_SIDE ";}"
                                 "QLabel{background-color:" THEME_BASE ";color:white;font-size:11px;font-weight:bold;}"));
    setFixedSize(502, 20);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QList<QPair<QString, int>> columns{{tr("名称"), 124}, {tr("风格"), 70}, {tr("速度"), 52}, {tr("节拍"), 52},
                                             {tr("调"), 52},    {tr("时长"), 52}, {tr("作者"), 94}};
    for (const auto& [text, width] : columns) {
        auto* label = new QLabel(text, this);
        label->setFixedWidth(width);
        label->setContentsMargins(width > 0 ? 6 : 0, 0, 0, 0);
        layout->addWidget(label);
        labels_.append(label);
    }
    layout->addStretch(1);
    // Style and duration shrink to zero width instead of being removed, so the indexes stay valid.
    // The first six widths, 124, 0, 52, 102, 52 and 0, match the columns of a pattern row in
    // MaterialDataItem.
    if (!accompaniment_) {
        labels_[1]->setFixedWidth(0);
        labels_[1]->setContentsMargins(0, 0, 0, 0);
        labels_[5]->setFixedWidth(0);
        labels_[5]->setContentsMargins(0, 0, 0, 0);
        labels_[6]->setFixedWidth(200);
        labels_[6]->setText(QString());
        labels_[2]->setText(tr("小节"));
        labels_[3]->setText(tr("字数"));
        labels_[3]->setFixedWidth(102);
        labels_[4]->setText(tr("速度"));
        setFixedWidth(485);
    }
}

}  // namespace zerlin
