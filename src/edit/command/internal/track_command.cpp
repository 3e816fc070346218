/*
 * Shared ground of the track commands: it keeps the track alive with the command, tells its
 * notices to the command's document, and formats levels and pans for the history texts.
 */
#include "edit/command/internal/track_command.h"

#include <QObject>

#include <cmath>
#include <utility>

#include "document/document.h"

namespace zerlin {

TrackCommand::TrackCommand(Document& document, std::shared_ptr<Track> track, QUndoCommand* parent, bool need_reset_ai,
                           bool need_reset_play)
    : ZLUndoCommand(document, parent, need_reset_ai, need_reset_play), track_(std::move(track)) {}

void TrackCommand::Tell(ModelNotice::What what, int index, unsigned sound) const {
    ModelNotice notice(what, track_, nullptr, nullptr, index);
    notice.sound = sound;
    document().Tell(notice);
}

QString DecibelText(const QString& prefix, float db) {
    return prefix + QString::number(double(db), 'f', 1) + QStringLiteral(" dB");
}

QString PanText(const QString& prefix, float pan) {
    // Rounded before the side is chosen, so a pan that would print as 0.0 reads as the centre:
    // -0.04 gives 0, while -3.27 gives 3.3 on the left.
    const double amount = std::round(std::abs(double(pan)) * 10.0) / 10.0;
    if (amount == 0.0) {
        return prefix + QObject::tr("居中");
    }
    return prefix + (pan < 0 ? QObject::tr("左 ") : QObject::tr("右 ")) + QString::number(amount, 'f', 1);
}

}  // namespace zerlin
