#pragma once
// Catalogue singer objects (the service's JSON) to singer records. Pure functions; any thread.
#include <QJsonObject>

#include <memory>

namespace zerlin {

class AISinger;

/// A new record from one singer object, or null when the object lacks "id" or "font". A value
/// of the wrong type reads as the key's default; unknown keys are ignored. Image file names are
/// derived from the image URLs (ImageFileNameOfUrl); `is_collected` is left false.
std::shared_ptr<AISinger> ParseSingerJson(const QJsonObject& object);

}  // namespace zerlin
