#include "view/track/track_state.h"

#include <QGraphicsScene>

namespace zerlin {

TrackState::TrackState(QObject* parent) : QObject(parent) {}

void TrackState::UpdateScene() const {
    if (scene_ != nullptr) {
        scene_->update();
    }
}

// The arrangement view's pattern items arrive with the arrangement screen; until then the
// scene holds none, so there is nothing to create, move or remove.
void TrackState::SyncTrackToScene(std::shared_ptr<Track> /*track*/, bool /*isDelete*/) {}

void TrackState::SyncPatternToScene(std::shared_ptr<Track> /*track*/, std::shared_ptr<Pattern> /*pattern*/,
                                    bool /*isDelete*/, bool /*needSelect*/) {}

void TrackState::UpdatePatternGeometry(std::shared_ptr<Pattern> /*pattern*/) {}

}  // namespace zerlin
