/*
 * Turns the settings into a vertical stack of lanes and passes the scene's painting and mouse
 * events to the shown ones. LoadLaneVisibility caches the open flag, the lane flags and the
 * ranges; painting and events read that cache, so a settings change takes effect here only after a
 * reload, which two TrackState signals trigger. Mouse events pass one gate in Forward, while Paint
 * checks just the open flag and so goes on during playback.
 */
#include "view/track/control/control_area_op.h"

#include <QGraphicsSceneMouseEvent>

#include "app/services/track_module_service.h"
#include "audio/audio_control.h"
#include "models/model_provider.h"
#include "view/track/control/beat_area_op.h"
#include "view/track/control/mark_area_op.h"
#include "view/track/control/tempo_area_op.h"
#include "view/track/control/tone_area_op.h"
#include "view/track/track_state.h"

namespace zerlin {

ControlAreaOp::ControlAreaOp(TrackState* state, QObject* scene)
    : ControlOp(state, scene),
      mark_(new MarkAreaOp(state, scene)),
      tempo_(new TempoAreaOp(state, scene)),
      beat_(new BeatAreaOp(state, scene)),
      tone_(new ToneAreaOp(state, scene)) {
    // Sets ranges on the lanes, so it has to run after the initialisers have built them.
    LoadLaneVisibility();
    connect(state, &TrackState::SnControlAreaTypeChanged, this, &ControlAreaOp::LoadLaneVisibility);
    connect(state, &TrackState::SnOpenControlArea, this, &ControlAreaOp::LoadLaneVisibility);
    connect(TrackModuleService::GetInstance(), &TrackModuleService::SnRefreshControlAreaTrack, this,
            [state] { emit state->SnClickControlAreaButton(); });
}

// With tempo hidden, the marker lane gets 2 to 34, the time signature 34 to 66 and the key 66 to
// 98.
void ControlAreaOp::LoadLaneVisibility() {
    ModelProvider* settings = ModelProvider::GetInstance();
    open_ = settings->GetSettingBool("preferences", "preferences_control_area", false);
    mark_shown_ = settings->GetSettingBool("preferences", "preferences_mark_track", true);
    tempo_shown_ = settings->GetSettingBool("preferences", "preferences_tempo_track", true);
    beat_shown_ = settings->GetSettingBool("preferences", "preferences_beat_track", true);
    tone_shown_ = settings->GetSettingBool("preferences", "preferences_tone_track", true);
    // A hidden lane keeps its old range; the next shown one starts where the last shown one ended.
    int bottom = 2;
    const std::pair<ControlOp*, bool> stack[] = {
        {mark_, mark_shown_}, {tempo_, tempo_shown_}, {beat_, beat_shown_}, {tone_, tone_shown_}};
    for (const auto& [lane, shown] : stack) {
        if (shown) {
            lane->SetRange(bottom, bottom + kLaneHeight);
            bottom += kLaneHeight;
        }
    }
}

QList<ControlOp*> ControlAreaOp::ShownLanes() const {
    QList<ControlOp*> lanes;
    // Not the stacking order: key, time signature and tempo go from the bottom up, so a drag
    // bubble, which hangs below its lane, is painted over the lanes beneath it.
    const std::pair<ControlOp*, bool> order[] = {
        {mark_, mark_shown_}, {tone_, tone_shown_}, {beat_, beat_shown_}, {tempo_, tempo_shown_}};
    for (const auto& [lane, shown] : order) {
        if (shown) {
            lanes.append(lane);
        }
    }
    return lanes;
}

void ControlAreaOp::Forward(void (ControlOp::*handler)(QGraphicsSceneMouseEvent*), QGraphicsSceneMouseEvent* event) {
    if (!open_ || AudioControl::GetInstance()->IsPlaying()) {
        return;
    }
    // Every shown lane gets the event, wherever the pointer is and even if another lane accepted
    // it, so each handler has to check its own hit.
    for (ControlOp* lane : ShownLanes()) {
        (lane->*handler)(event);
    }
    // Hover and drag handlers may change only lane state, so the repaint that shows it is
    // requested here.
    RepaintView();
}

void ControlAreaOp::Paint(QPainter* painter, const QRectF& rect) {
    if (!open_) {
        return;
    }
    for (ControlOp* lane : ShownLanes()) {
        lane->Paint(painter, rect);
    }
}

void ControlAreaOp::MousePress(QGraphicsSceneMouseEvent* event) { Forward(&ControlOp::MousePress, event); }

void ControlAreaOp::MouseMove(QGraphicsSceneMouseEvent* event) { Forward(&ControlOp::MouseMove, event); }

void ControlAreaOp::MouseRelease(QGraphicsSceneMouseEvent* event) { Forward(&ControlOp::MouseRelease, event); }

void ControlAreaOp::MouseDoubleClick(QGraphicsSceneMouseEvent* event) { Forward(&ControlOp::MouseDoubleClick, event); }

}  // namespace zerlin
