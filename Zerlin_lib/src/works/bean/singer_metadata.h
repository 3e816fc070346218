#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include "works/bean/singer_meta_status.h"

namespace zerlin {

/// The catalogue's extra data of a singer: tags, loudness correction, badges, track colour and
/// background, licence. Owned by its singer record; written before the record joins the
/// catalogue, read anywhere.
class SingerMetadata {
public:
    virtual ~SingerMetadata() = default;

    const QStringList& tags() const { return tags_; }
    void set_tags(const QStringList& tags) { tags_ = tags; }
    /// Each tag followed by " <separator> ", the last three characters dropped ("a | b").
    QString JoinTags(const QString& separator) const;

    /// Loudness correction in decibels.
    float volume() const { return volume_; }
    void set_volume(float db) { volume_ = db; }

    const QList<std::shared_ptr<SingerMetaStatus>>& status() const { return status_; }
    void set_status(const QList<std::shared_ptr<SingerMetaStatus>>& status) { status_ = status; }
    void AddStatus(const std::shared_ptr<SingerMetaStatus>& status) { status_.append(status); }

    const QString& track_background() const { return track_background_; }
    void set_track_background(const QString& url) { track_background_ = url; }
    /// Stem of the background's local image file (see AISinger::GetMetadataImagePath).
    const QString& track_background_file() const { return track_background_file_; }
    void set_track_background_file(const QString& name) { track_background_file_ = name; }
    const QString& track_color() const { return track_color_; }
    void set_track_color(const QString& color) { track_color_ = color; }

    const QString& license_content() const { return license_content_; }
    void set_license_content(const QString& text) { license_content_ = text; }
    const QString& license_from() const { return license_from_; }
    void set_license_from(const QString& text) { license_from_ = text; }
    const QString& license_label() const { return license_label_; }
    void set_license_label(const QString& text) { license_label_ = text; }
    const QString& license_url() const { return license_url_; }
    void set_license_url(const QString& url) { license_url_ = url; }

private:
    QStringList tags_;
    float volume_ = 0.0f;
    QList<std::shared_ptr<SingerMetaStatus>> status_;
    QString track_background_;
    QString track_background_file_;
    QString track_color_;
    QString license_content_;
    QString license_from_;
    QString license_label_;
    QString license_url_;
};

}  // namespace zerlin
