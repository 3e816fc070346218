/*
 * Turns one catalogue JSON object into an AISinger. ParseSingerJson rejects an object without its
 * two required keys, then fills the record from the top-level values; ParseMetadata handles the
 * nested metadata object and writes to two places, the returned SingerMetadata and the singer
 * itself, with ParseStatus building each badge. Missing or mistyped values do not stop the parse,
 * because Qt's JSON accessors return a default instead of failing.
 */
#include "works/bean/singer_json.h"

#include <QJsonArray>

#include "works/bean/ai_singer.h"

namespace zerlin {

namespace {

// The match is exact and case-sensitive, so "male", a missing key or a non-string value ends up as
// kGenderOther.
int GenderOf(const QJsonValue& value) {
    const QString text = value.toString();
    if (text == QLatin1String("Male")) {
        return AISinger::kGenderMale;
    }
    if (text == QLatin1String("Female")) {
        return AISinger::kGenderFemale;
    }
    return AISinger::kGenderOther;
}

std::shared_ptr<SingerMetaStatus> ParseStatus(const QJsonObject& object) {
    auto status = std::make_shared<SingerMetaStatus>();
    status->set_background_color(object.value(QLatin1String("background-color")).toString());
    status->set_color(object.value(QLatin1String("color")).toString());
    status->set_image(object.value(QLatin1String("image")).toString());
    status->set_label(object.value(QLatin1String("label")).toString());
    const QJsonArray location = object.value(QLatin1String("location")).toArray();
    // Both coordinates are needed: [12, 30] gives QPoint(12, 30), while [12] or a missing array
    // leaves the location at its default.
    if (location.size() > 1) {
        status->set_location(QPoint(location.at(0).toInt(), location.at(1).toInt()));
    }
    return status;
}

// Fills the metadata record and the singer's metadata-borne flags and methods.
std::shared_ptr<SingerMetadata> ParseMetadata(const QJsonObject& object, AISinger& singer) {
    auto metadata = std::make_shared<SingerMetadata>();
    // The two defaults differ: a singer whose metadata is silent counts as singing but not as rap.
    singer.set_is_rap(object.value(QLatin1String("rap")).toBool(false));
    singer.set_is_singing(object.value(QLatin1String("singing")).toBool(true));

    QStringList tags;
    for (const QJsonValue& tag : object.value(QLatin1String("tags")).toArray()) {
        tags.append(tag.toString());
    }
    metadata->set_tags(tags);
    metadata->set_volume(static_cast<float>(object.value(QLatin1String("volume")).toDouble(0.0)));
    // An entry that is not an object still adds a badge, with empty texts.
    for (const QJsonValue& status : object.value(QLatin1String("status")).toArray()) {
        metadata->AddStatus(ParseStatus(status.toObject()));
    }
    // Testing for the key leaves the fields untouched when it is absent; a present but non-string
    // value stores an empty URL.
    if (object.contains(QLatin1String("track-background"))) {
        const QString url = object.value(QLatin1String("track-background")).toString();
        metadata->set_track_background(url);
        metadata->set_track_background_file(ImageFileNameOfUrl(url));
    }
    if (object.contains(QLatin1String("track-color"))) {
        metadata->set_track_color(
            object.value(QLatin1String("track-color")).toObject().value(QLatin1String("code")).toString());
    }
    if (object.contains(QLatin1String("license"))) {
        const QJsonObject license = object.value(QLatin1String("license")).toObject();
        metadata->set_license_content(license.value(QLatin1String("content")).toString());
        metadata->set_license_from(license.value(QLatin1String("from")).toString());
        metadata->set_license_label(license.value(QLatin1String("label")).toString());
        metadata->set_license_url(license.value(QLatin1String("url")).toString());
    }
    // Array order matters: SingerList::GetPitchFont falls back to the singer's first method when
    // the requested id is empty or unknown.
    for (const QJsonValue& style : object.value(QLatin1String("style")).toArray()) {
        const QJsonObject method_object = style.toObject();
        auto method = std::make_shared<SingingMethod>();
        method->set_id(method_object.value(QLatin1String("id")).toString());
        method->set_name(method_object.value(QLatin1String("name")).toString());
        singer.AddSingingMethod(method);
    }
    return metadata;
}

}  // namespace

std::shared_ptr<AISinger> ParseSingerJson(const QJsonObject& object) {
    // Only the presence of the keys is checked; a numeric id passes and reads as an empty string.
    if (!object.contains(QLatin1String("id")) || !object.contains(QLatin1String("font"))) {
        return nullptr;
    }
    auto singer = std::make_shared<AISinger>();
    singer->set_id(object.value(QLatin1String("id")).toString());
    singer->set_font(object.value(QLatin1String("font")).toString());
    singer->set_name(object.value(QLatin1String("name")).toString());
    singer->set_introduction(object.value(QLatin1String("introduction")).toString(QString()));
    singer->set_artist_url(object.value(QLatin1String("artist_url")).toString(QString()));

    const QString image_url = object.value(QLatin1String("track_image_url")).toString();
    singer->set_track_image_url(image_url);
    singer->set_track_image_file(ImageFileNameOfUrl(image_url));
    const QString original_url = object.value(QLatin1String("track_image_original")).toString();
    singer->set_track_image_original(original_url);
    singer->set_original_image_file(ImageFileNameOfUrl(original_url));

    // An absent metadata key yields an empty object, so this call still sets the rap and singing
    // flags and attaches a record with default values.
    singer->set_metadata(ParseMetadata(object.value(QLatin1String("metadata")).toObject(), *singer));
    singer->set_age(object.value(QLatin1String("age")).toInt(0));
    singer->set_gender(GenderOf(object.value(QLatin1String("gender"))));
    singer->set_sample_audio_url(object.value(QLatin1String("sample_audio_url")).toString());
    return singer;
}

}  // namespace zerlin
