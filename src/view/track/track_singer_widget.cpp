/*
 * Builds the track header column and ties its buttons to TrackState, the stored preference and the
 * header list. A click on the song-lane button saves the new state, emits OpenControlArea and then
 * TrackState::SnOpenControlArea. Requests from elsewhere go through that button's click() as well,
 * so its checked state, the preference and both signals stay in step. The new-track button opens a
 * menu whose actions call TrackState, which checks the limits.
 */
#include "view/track/track_singer_widget.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "app/services/track_module_service.h"
#include "models/model_provider.h"
#include "view/theme/palette.h"
#include "view/track/track_singer_list.h"
#include "view/track/track_state.h"
#include "view/widget/zl_menu.h"
#include "view/widget/zl_tool_tiper.h"
#include "works/bean/singer_list.h"

namespace zerlin {

namespace {

// The press_state rule comes last because, at equal specificity, the later style rule wins: a
// button both hovered and pressed shows the press image. With "QPushButton" and "checked" the last
// rule reads QPushButton:checked{...}.
QString ButtonImages(const char* selector, const QString& normal, const QString& hover, const QString& press,
                     const char* press_state) {
    return QStringLiteral("%1{border:none;image:url(%2);}%1:hover{image:url(%3);}%1:%5{image:url(%4);}")
        .arg(QLatin1String(selector), normal, hover, press, QLatin1String(press_state));
}

}  // namespace

TrackSingerWidget::TrackSingerWidget(TrackState* state, QWidget* parent) : QWidget(parent), state_(state) {
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("zerlin__TrackSingerWidget"));
    }
    resize(362, 300);
    setMinimumSize(360, 0);
    setMaximumWidth(362);
    setStyleSheet(QStringLiteral("background-color:" THEME_PANEL_SIDE ";\nborder:none;\n"));
    setWindowTitle(tr("轨道"));
    setAttribute(Qt::WA_StyledBackground);

    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("layout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("widget"));
    bar->setFixedHeight(34);
    bar->setStyleSheet(QStringLiteral("background-color:" THEME_PANEL_SIDE ";\nborder:none;\n"));
    auto* bar_layout = new QHBoxLayout(bar);
    bar_layout->setObjectName(QStringLiteral("horizontalLayout"));
    bar_layout->setSpacing(0);
    bar_layout->setContentsMargins(10, 0, 10, 0);
    add_singer_ = new QPushButton(bar);
    add_singer_->setObjectName(QStringLiteral("add_singer_"));
    add_singer_->setFixedSize(20, 20);
    add_singer_->setStyleSheet(ButtonImages("QPushButton", QStringLiteral(":/img/singer/add_singer_default"),
                                            QStringLiteral(":/img/singer/add_singer_hover"),
                                            QStringLiteral(":/img/singer/add_singer_press"), "pressed"));
    bar_layout->addWidget(add_singer_);
    bar_layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    control_area_btn = new QPushButton(bar);
    control_area_btn->setObjectName(QStringLiteral("control_area_btn"));
    control_area_btn->setFixedSize(20, 20);
    // Without this isChecked() would stay false and clicked would pass false for every click.
    control_area_btn->setCheckable(true);
    control_area_btn->setStyleSheet(
        ButtonImages("QPushButton", QStringLiteral(":/img/control_area/control_area_default"),
                     QStringLiteral(":/img/control_area/control_area_hover"),
                     QStringLiteral(":/img/control_area/control_area_press"), "checked"));
    bar_layout->addWidget(control_area_btn);
    layout->addWidget(bar);
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("widget_2"));
    line->setFixedHeight(2);
    line->setStyleSheet(QStringLiteral("background-color:" THEME_BASE ";\nborder:none;"));
    layout->addWidget(line);
    // Connects on_<object name>_<signal> slots, so the buttons must already exist under these
    // names. The name add_singer_ ends in an underscore, hence the double one in
    // on_add_singer__clicked; renaming either side silently drops the connection.
    QMetaObject::connectSlotsByName(this);

    new ZLToolTiper(add_singer_, 0, tr("新建轨道"), QString());
    new ZLToolTiper(control_area_btn, 0, tr("轨道设置"), QString());
    // setChecked emits toggled but not clicked, so restoring the preference neither writes it back
    // nor emits OpenControlArea.
    control_area_btn->setChecked(
        ModelProvider::GetInstance()->GetSettingBool("preferences", "preferences_control_area", false));

    connect(state_, &TrackState::SnClickControlAreaButton, control_area_btn, &QPushButton::click);
    connect(control_area_btn, &QPushButton::clicked, state_, &TrackState::SnOpenControlArea);
    // click() toggles, so an already checked button is left alone; clicking it would close the
    // lanes.
    connect(TrackModuleService::GetInstance(), &TrackModuleService::SnForceOpenControlArea, this, [this] {
        if (!control_area_btn->isChecked()) {
            control_area_btn->click();
        }
    });

    // Created without a parent; addWidget gives it to this widget. lower() then stacks it beneath
    // the bar and the separator.
    list_ = new TrackSingerList(state_, nullptr);
    layout->addWidget(list_);
    list_->lower();
}

// state is also the context object of the connections, so an action does nothing once the state is
// destroyed. The empty singer id selects the default singer.
void TrackSingerWidget::AddNewTrackActions(QMenu* menu, TrackState* state) {
    menu->addAction(tr("新建演唱轨"), state, [state] { state->AddNewSingTrack(false, QString()); });
    menu->addAction(tr("新建音频轨"), state, [state] { state->AddNewAudioTrack(); });
    if (SingerList::GetInstance()->HasRapSinger()) {
        menu->addAction(tr("新建说唱轨"), state, [state] { state->AddNewSingTrack(true, QString()); });
    }
}

void TrackSingerWidget::on_add_singer__clicked() {
    auto* menu = new ZLMenu(nullptr, 0);
    AddNewTrackActions(menu, state_);
    menu->move(QCursor::pos());
    menu->show();
}

// checked is the state after the click.
void TrackSingerWidget::on_control_area_btn_clicked(bool checked) {
    ModelProvider::GetInstance()->SetSetting("preferences", "preferences_control_area", checked);
    emit OpenControlArea(checked);
}

}  // namespace zerlin
