#pragma once
#include <QList>
#include <QString>

#include <memory>

#include "works/bean/singer_metadata.h"
#include "works/bean/singing_method.h"

namespace zerlin {

/// The built-in default avatar, ":/img/singer/default_normal".
QString SingerAvatarResource();

/// One AI singer of the catalogue: id, display data, model names at the synthesis service,
/// singing methods and metadata. Created with std::make_shared and filled before it joins the
/// SingerList; afterwards only `is_collected` changes (GUI thread), so any thread may read it.
class AISinger {
public:
    static constexpr int kGenderMale = 0;
    static constexpr int kGenderFemale = 1;
    static constexpr int kGenderOther = 2;

    AISinger() = default;

    const QString& id() const { return id_; }
    void set_id(const QString& id) { id_ = id; }

    // Model names. Every one but `font` may be empty, meaning: use `font` (SingerList decides).
    const QString& font() const { return font_; }
    void set_font(const QString& font) { font_ = font; }
    const QString& phone_align_font() const { return phone_align_font_; }
    void set_phone_align_font(const QString& font) { phone_align_font_ = font; }
    const QString& pitch_font() const { return pitch_font_; }
    void set_pitch_font(const QString& font) { pitch_font_ = font; }
    const QString& energy_font() const { return energy_font_; }
    void set_energy_font(const QString& font) { energy_font_ = font; }
    const QString& wave_font() const { return wave_font_; }
    void set_wave_font(const QString& font) { wave_font_ = font; }

    const QString& name() const { return name_; }
    void set_name(const QString& name) { name_ = name; }
    /// kGenderMale, kGenderFemale or kGenderOther.
    int gender() const { return gender_; }
    void set_gender(int gender) { gender_ = gender; }
    int age() const { return age_; }
    void set_age(int age) { age_ = age; }

    const QString& track_image_url() const { return track_image_url_; }
    void set_track_image_url(const QString& url) { track_image_url_ = url; }
    /// Stem of the avatar's local file, also the MD5 the downloaded file must have.
    const QString& track_image_file() const { return track_image_file_; }
    void set_track_image_file(const QString& name) { track_image_file_ = name; }
    const QString& sample_audio_url() const { return sample_audio_url_; }
    void set_sample_audio_url(const QString& url) { sample_audio_url_ = url; }
    const QString& introduction() const { return introduction_; }
    void set_introduction(const QString& text) { introduction_ = text; }
    const QString& artist_url() const { return artist_url_; }
    void set_artist_url(const QString& url) { artist_url_ = url; }
    const QString& track_image_original() const { return track_image_original_; }
    void set_track_image_original(const QString& url) { track_image_original_ = url; }
    const QString& original_image_file() const { return original_image_file_; }
    void set_original_image_file(const QString& name) { original_image_file_ = name; }

    /// Null only for records that were never given one; every catalogue record has one.
    const std::shared_ptr<SingerMetadata>& metadata() const { return metadata_; }
    void set_metadata(const std::shared_ptr<SingerMetadata>& metadata) { metadata_ = metadata; }

    bool is_collected() const { return is_collected_; }
    void set_is_collected(bool collected) { is_collected_ = collected; }
    bool is_rap() const { return is_rap_; }
    void set_is_rap(bool rap) { is_rap_ = rap; }
    bool is_singing() const { return is_singing_; }
    void set_is_singing(bool singing) { is_singing_ = singing; }

    const QList<std::shared_ptr<SingingMethod>>& singing_methods() const { return singing_methods_; }
    void set_singing_methods(const QList<std::shared_ptr<SingingMethod>>& methods) { singing_methods_ = methods; }
    void AddSingingMethod(const std::shared_ptr<SingingMethod>& method) { singing_methods_.append(method); }

    // Local image files: "<file>.png" in the "HeadImg" folder. The file names come from server
    // URLs, so a name that is not one plain file-name component never makes a path: the avatar
    // and the original image then answer the default avatar, the background an empty text.
    // `folder` is HeadImageFolder(), resolved here when empty: a caller walking a whole
    // catalogue resolves it once.
    QString GetTrackImagePath(const QString& folder = {}) const;
    /// Empty as well when the record has no metadata.
    QString GetMetadataImagePath(const QString& folder = {}) const;
    QString GetOriginalImagePath(const QString& folder = {}) const;

private:
    QString id_;
    QString font_;
    QString phone_align_font_;
    QString pitch_font_;
    QString energy_font_;
    QString wave_font_;
    QString name_;
    int gender_ = kGenderOther;
    int age_ = 0;
    QString track_image_url_;
    QString track_image_file_;
    QString sample_audio_url_;
    std::shared_ptr<SingerMetadata> metadata_;
    bool is_collected_ = false;
    bool is_rap_ = false;
    bool is_singing_ = true;
    QList<std::shared_ptr<SingingMethod>> singing_methods_;
    QString introduction_;
    QString artist_url_;
    QString track_image_original_;
    QString original_image_file_;
};

/// True when `name` is one plain file-name component: not empty, no "/", "\" or "..".
bool IsPlainFileName(const QString& name);

/// The stem of a server image URL (text between its last "/" and last "."), or an empty text
/// when that stem is not one plain file-name component (empty, or holding "/", "\" or "..").
QString ImageFileNameOfUrl(const QString& url);

/// The "HeadImg" folder as an absolute, clean path (made when missing).
QString HeadImageFolder();

/// "<name>.png" inside the "HeadImg" folder (`folder`, or HeadImageFolder() when empty), or an
/// empty text when `name` is not one plain file-name component or the joined path would leave
/// the folder.
QString HeadImagePath(const QString& name, const QString& folder = {});

}  // namespace zerlin
