/*
 * Formats a singer's tags as one line of text.
 */
#include "works/bean/singer_metadata.h"

namespace zerlin {

QString SingerMetadata::JoinTags(const QString& separator) const {
    if (tags_.isEmpty()) {
        return {};
    }
    QString joined;
    for (const QString& tag : tags_) {
        joined += tag + QLatin1Char(' ') + separator + QLatin1Char(' ');
    }
    // With "|", tags a and b stand as "a | b | " before this cut.
    joined.chop(3);
    return joined;
}

}  // namespace zerlin
