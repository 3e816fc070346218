/*
 * Builds the widget tree of one track-header row and the style sheet for its two-state buttons.
 * Setup creates each widget under a parent inside the row, so the row owns them all, and keeps
 * pointers to those needed later. SharedStyleSheet finds its buttons by object name, so the names
 * there and in Setup have to stay the same. Sizes are mostly fixed, and the nested widths and
 * heights have to add up.
 */
#include "view/track/internal/singer_head_item_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "view/theme/palette.h"
#include "view/track/singer_head_bg.h"
#include "view/track/singer_head_label.h"
#include "view/widget/focus_clear_line_edit.h"
#include "view/widget/pan_set_widget.h"
#include "view/widget/reverb_set_widget.h"

namespace zerlin {

namespace {

// Passing the owner to the constructor installs the layout on it, so the owner must not have one
// yet. Margins are always set, 0 by default, because Qt would otherwise use the style's own.
template <typename Layout>
Layout* MakeLayout(QWidget* owner, const char* name, int spacing, int left = 0, int top = 0, int right = 0,
                   int bottom = 0) {
    auto* layout = new Layout(owner);
    layout->setObjectName(QString::fromLatin1(name));
    layout->setSpacing(spacing);
    layout->setContentsMargins(left, top, right, bottom);
    return layout;
}

// W needs a constructor that takes just the parent, which then owns the widget. The object name is
// more than a label: style selectors and connectSlotsByName match on it.
template <typename W>
W* Make(QWidget* parent, const char* name) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QSpacerItem* Spacer(int w) { return new QSpacerItem(w, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); }

// %3 is the normal picture and %2 the checked one: for reverb_switch that is reverb_close until it
// is checked, then reverb_open. The multi-argument arg fills all places in one pass.
QString TwoStateImage(const char* name, const char* on, const char* off) {
    return QStringLiteral(
               "QPushButton#%1{border:none;image:url(:/img/track/%3);}QPushButton#%1:checked{image:url(:/img/track/%2);}")
        .arg(QLatin1String(name), QLatin1String(on), QLatin1String(off));
}

// A check box draws its picture in the indicator, so the image and its 19 by 12 size go there
// rather than on the box.
QString IndicatorImage(const char* name, const char* on, const char* off) {
    return QStringLiteral(
               "QCheckBox#%1{border:none;}QCheckBox#%1::indicator{width:19px;height:12px;image:url(:/img/track/%3);}"
               "QCheckBox#%1::indicator:checked{image:url(:/img/track/%2);}")
        .arg(QLatin1String(name), QLatin1String(on), QLatin1String(off));
}

}  // namespace

QString SingerHeadItemForm::SharedStyleSheet() {
    return TwoStateImage("reverb_switch", "reverb_open", "reverb_close") +
           TwoStateImage("reverb_menu", "reverb_menu_open", "reverb_menu_close") +
           IndicatorImage("mute_btn", "mute_on", "mute_off") + IndicatorImage("solo_btn", "solo_on", "solo_off");
}

void SingerHeadItemForm::Setup(QWidget* row) {
    if (row->objectName().isEmpty()) {
        row->setObjectName(QStringLiteral("zerlin__SingerHeadItem"));
    }
    // The height is the 74 pixel container plus the 2 pixel strip below it. The width is the 5
    // pixel colour bar plus the 355 pixel background.
    row->setFixedSize(360, 76);
    row->setWindowTitle(QStringLiteral("SingerHeadItem"));
    verticalLayout_3 = MakeLayout<QVBoxLayout>(row, "verticalLayout_3", 0);

    item_container = Make<QWidget>(row, "item_container");
    item_container->setMinimumHeight(74);
    item_container->setMaximumSize(360, 74);
    auto* horizontalLayout_2 = MakeLayout<QHBoxLayout>(item_container, "horizontalLayout_2", 0);
    item_color_ = Make<QWidget>(item_container, "item_color_");
    item_color_->setFixedWidth(5);
    horizontalLayout_2->addWidget(item_color_);
    item_bg = Make<SingerHeadBg>(item_container, "item_bg");
    item_bg->setFixedWidth(355);
    horizontalLayout_2->addWidget(item_bg);

    auto* horizontalLayout_3 = MakeLayout<QHBoxLayout>(item_bg, "horizontalLayout_3", 0);
    // The head takes 32 and the right-hand block 284 of the 355 pixels. The two expanding spacers
    // share the remaining 39, which centres the head in its column.
    horizontalLayout_3->addItem(Spacer(10));
    item_head_ = Make<SingerHeadLabel>(item_bg, "item_head_");
    item_head_->setFixedSize(32, 32);
    horizontalLayout_3->addWidget(item_head_);
    horizontalLayout_3->addItem(Spacer(10));
    widget_3 = Make<QWidget>(item_bg, "widget_3");
    widget_3->setFixedWidth(284);
    // No fill of its own, not even one inherited: item_bg paints the track's colour beneath.
    widget_3->setStyleSheet(QStringLiteral("background:none;"));
    horizontalLayout_3->addWidget(widget_3);

    auto* verticalLayout = MakeLayout<QVBoxLayout>(widget_3, "verticalLayout", 0);
    widget_2 = Make<QWidget>(widget_3, "widget_2");
    widget_2->setFixedWidth(284);
    // The 24 pixel right margin leaves 260 of the 284 pixels. The title takes 178, so 82 remain
    // for the spacer and the pan control.
    auto* horizontalLayout_4 = MakeLayout<QHBoxLayout>(widget_2, "horizontalLayout_4", 0, 0, 10, 24, 0);
    title_edit = Make<FocusClearLineEdit>(widget_2, "title_edit");
    title_edit->setFixedSize(178, 20);
    horizontalLayout_4->addWidget(title_edit);
    horizontalLayout_4->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    widget_8 = Make<QWidget>(widget_2, "widget_8");
    auto* verticalLayout_2 = MakeLayout<QVBoxLayout>(widget_8, "verticalLayout_2", 0);
    pan_set = Make<PanSetWidget>(widget_8, "pan_set");
    verticalLayout_2->addWidget(pan_set, 0, Qt::AlignRight);
    horizontalLayout_4->addWidget(widget_8);
    verticalLayout->addWidget(widget_2);

    widget_4 = Make<QWidget>(widget_3, "widget_4");
    // The three groups take 92, 102 and 39 pixels. With two gaps of 17 and the right margin of 10
    // that makes 277, which fits in the 284 available.
    auto* horizontalLayout_6 = MakeLayout<QHBoxLayout>(widget_4, "horizontalLayout_6", 17, 0, 0, 10, 0);
    reverb_container = Make<QWidget>(widget_4, "reverb_container");
    reverb_container->setFixedSize(92, 14);
    auto* horizontalLayout_8 = MakeLayout<QHBoxLayout>(reverb_container, "horizontalLayout_8", 2);
    reverb_switch = Make<QPushButton>(reverb_container, "reverb_switch");
    reverb_switch->setMinimumSize(17, 14);
    reverb_switch->setMaximumSize(16, 13);
    // Without this the button would never enter the checked state that the style sheet uses to
    // swap its picture.
    reverb_switch->setCheckable(true);
    horizontalLayout_8->addWidget(reverb_switch);
    reverb_edit = Make<ReverbSetWidget>(reverb_container, "reverb_edit");
    reverb_edit->setMinimumHeight(14);
    reverb_edit->setMaximumHeight(13);
    horizontalLayout_8->addWidget(reverb_edit);
    reverb_menu = Make<QPushButton>(reverb_container, "reverb_menu");
    reverb_menu->setMinimumSize(14, 14);
    reverb_menu->setMaximumSize(13, 13);
    reverb_menu->setIconSize(QSize(16, 16));
    reverb_menu->setCheckable(true);
    horizontalLayout_8->addWidget(reverb_menu);
    horizontalLayout_6->addWidget(reverb_container, 0, Qt::AlignVCenter);

    volume_edit = Make<QWidget>(widget_4, "volume_edit");
    volume_edit->setFixedSize(102, 18);
    // Stays empty here; it is kept in a field so that the volume control can be added to it
    // afterwards.
    horizontalLayout_7 = MakeLayout<QHBoxLayout>(volume_edit, "horizontalLayout_7", 0);
    horizontalLayout_6->addWidget(volume_edit);

    widget_5 = Make<QWidget>(widget_4, "widget_5");
    // Exactly the 19 pixels of the mute box plus the 20 of the solo box, so widening either means
    // widening this too.
    widget_5->setFixedSize(39, 12);
    auto* horizontalLayout_5 = MakeLayout<QHBoxLayout>(widget_5, "horizontalLayout_5", 0);
    mute_btn = Make<QCheckBox>(widget_5, "mute_btn");
    mute_btn->setFixedSize(19, 12);
    horizontalLayout_5->addWidget(mute_btn, 0, Qt::AlignVCenter);
    solo_btn = Make<QCheckBox>(widget_5, "solo_btn");
    solo_btn->setFixedSize(20, 12);
    horizontalLayout_5->addWidget(solo_btn, 0, Qt::AlignVCenter);
    horizontalLayout_6->addWidget(widget_5, 0, Qt::AlignCenter);
    verticalLayout->addWidget(widget_4, 0, Qt::AlignCenter);

    // The row's layout was created first but is filled last. The order of these addWidget calls
    // puts the strip below the container.
    verticalLayout_3->addWidget(item_container);
    widget = Make<QWidget>(row, "widget");
    widget->setFixedHeight(2);
    widget->setStyleSheet(QStringLiteral("background-color:" THEME_BASE ";\nborder:none;"));
    verticalLayout_3->addWidget(widget);

    // Connects slots of the row named on_<child>_<signal>, so it has to run after all the children
    // exist and have their names.
    QMetaObject::connectSlotsByName(row);
}

}  // namespace zerlin
