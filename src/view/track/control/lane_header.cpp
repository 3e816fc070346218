/*
 * Builds the four lane headers from one widget: a label, a stretch and an add button on a coloured
 * strip, with the differences passed in as a Form. A click on the button only emits an insert
 * signal on the TrackState; the header itself edits nothing. The header of a hidden lane still
 * exists at height 0, so showing the lane again is a matter of changing its height.
 */
#include "view/track/control/lane_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>

#include "models/model_provider.h"
#include "view/theme/palette.h"
#include "view/track/control/control_area.h"
#include "view/track/track_state.h"

namespace zerlin {

namespace {

// Joining the literals works only while the palette colour is a macro for a string literal.
constexpr char kLabelStyle[] = "font-size:11px;\ncolor:" THEME_TEXT_LABEL ";";

}  // namespace

LaneHeader::LaneHeader(TrackState* state, ControlArea* parent, const Form& form) : QWidget(parent), state_(state) {
    setObjectName(QLatin1String(form.object_name));
    resize(400, form.held_height ? 32 : 30);
    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout"));
    outer->setSpacing(0);
    // With held_height, the 2-px top margin and the 30-px strip fill the 32 px exactly.
    outer->setContentsMargins(0, form.held_height ? 2 : 0, 0, 0);
    if (form.held_height) {
        setMinimumSize(0, 32);
        setMaximumSize(16777215, 32);
    }

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("widget"));
    strip->setStyleSheet(QStringLiteral("background-color:" THEME_BUTTON_SECONDARY ";"));
    if (form.held_height) {
        strip->setFixedHeight(30);
    }
    // The empty alignment lets the strip fill its cell; the centred form keeps the strip at its
    // own height in the middle.
    outer->addWidget(strip, 0, form.centred ? Qt::AlignVCenter : Qt::Alignment());
    auto* row = new QHBoxLayout(strip);
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    row->setSpacing(0);
    row->setContentsMargins(14, 0, 14, 0);
    label_ = new QLabel(tr(form.label_text), strip);
    label_->setObjectName(QStringLiteral("label"));
    label_->setStyleSheet(QLatin1String(form.label_style));
    row->addWidget(label_);
    row->addItem(new QSpacerItem(form.spacer.width(), form.spacer.height(), QSizePolicy::Expanding, QSizePolicy::Minimum));
    add_btn_ = new QPushButton(strip);
    add_btn_->setObjectName(QStringLiteral("add_btn"));
    add_btn_->setFixedSize(20, 20);
    add_btn_->setStyleSheet(QStringLiteral("border:none;image:url(:/img/control_area/add_btn_default);"));
    row->addWidget(add_btn_);

    // Comes last because setFixedHeight replaces the minimum and maximum heights set above, so a
    // hidden lane ends up at 0 whatever its form asks for. A missing setting counts as shown.
    setFixedHeight(ModelProvider::GetInstance()->GetSettingBool("preferences", form.setting, true) ? 32 : 0);
}

// Both flags are off here, so the strip takes the full height with no top margin.
MarkArea::MarkArea(TrackState* state, ControlArea* parent)
    : LaneHeader(state, parent, {"zerlin__MarkArea", "标记", kLabelStyle, {326, 20}, false, false, "preferences_mark_track"}) {
    // The lambda is needed because clicked carries a bool while this signal takes a string. With
    // state as the context object, the connection ends when state is destroyed.
    connect(add_button(), &QPushButton::clicked, state, [state] { emit state->SnInsertMark(QString()); });
}

TempoArea::TempoArea(TrackState* state, ControlArea* parent)
    : LaneHeader(state, parent, {"zerlin__TempoArea", "曲速", kLabelStyle, {360, 20}, true, false, "preferences_tempo_track"}) {
    connect(add_button(), &QPushButton::clicked, state, &TrackState::SnInsertTempo);
}

BeatArea::BeatArea(TrackState* state, ControlArea* parent)
    : LaneHeader(state, parent, {"zerlin__BeatArea", "拍号", kLabelStyle, {326, 20}, true, true, "preferences_beat_track"}) {
    connect(add_button(), &QPushButton::clicked, state, &TrackState::SnInsertBeat);
}

ToneArea::ToneArea(TrackState* state, ControlArea* parent)
    : LaneHeader(state, parent,
                 {"zerlin__ToneArea", "调号", "font-size:11px;\ncolor:" THEME_TEXT_LABEL ";", {326, 15}, true, false, "preferences_tone_track"}) {
    connect(add_button(), &QPushButton::clicked, state, &TrackState::SnInsertTone);
}

}  // namespace zerlin
