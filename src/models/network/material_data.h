/*
 * Holds one material's description as independent values, with defaults for musical fields that
 * have not been set. Setters store what they are given without checking it or adjusting related
 * fields, so keeping the values consistent is the caller's task.
 */
#pragma once
#include <QList>
#include <QString>

namespace zerlin {

/// One entry of the material library as the material list answer describes it.
class MaterialData {
public:
    const QString& type() const { return type_; }
    void set_type(const QString& type) { type_ = type; }
    const QString& title() const { return title_; }
    void set_title(const QString& title) { title_ = title; }
    const QString& style() const { return style_; }
    void set_style(const QString& style) { style_ = style; }
    float bpm() const { return bpm_; }
    // Leaves duration and bars untouched, and stores 0 as readily as any other number; code that
    // divides by the tempo has to test it.
    void set_bpm(float bpm) { bpm_ = bpm; }
    int beat_x() const { return beat_x_; }
    void set_beat_x(int beat_x) { beat_x_ = beat_x; }
    int beat_y() const { return beat_y_; }
    void set_beat_y(int beat_y) { beat_y_ = beat_y; }
    /// Seconds.
    float duration() const { return duration_; }
    void set_duration(float seconds) { duration_ = seconds; }
    const QString& tone() const { return tone_; }
    void set_tone(const QString& tone) { tone_ = tone; }
    const QString& author() const { return author_; }
    void set_author(const QString& author) { author_ = author; }
    int bars() const { return bars_; }
    void set_bars(int bars) { bars_ = bars; }
    // Refers to the record's own list, so it must not outlive the record; take a copy to keep it.
    const QList<int>& segments() const { return segments_; }
    void set_segments(const QList<int>& segments) { segments_ = segments; }
    const QString& sample_url() const { return sample_url_; }
    void set_sample_url(const QString& url) { sample_url_ = url; }
    const QString& url() const { return url_; }
    // The stored md5 stays as it was, so set both when the material changes.
    void set_url(const QString& url) { url_ = url; }
    const QString& md5() const { return md5_; }
    void set_md5(const QString& md5) { md5_ = md5; }
    const QString& sample_md5() const { return sample_md5_; }
    void set_sample_md5(const QString& md5) { sample_md5_ = md5; }
    int file_size() const { return file_size_; }
    void set_file_size(int size) { file_size_ = size; }

private:
    QString type_;
    QString title_;
    QString style_;
    // At these starting values, 120 beats a minute and 4 beats, a bar would last 4 * 60 / 120 = 2
    // seconds.
    float bpm_ = 120.0F;
    int beat_x_ = 4;
    int beat_y_ = 4;
    float duration_ = 0.0F;
    // A new record therefore has a non-empty tone, unlike its other text fields.
    QString tone_ = QStringLiteral("C大调");
    QString author_;
    int bars_ = 0;
    QList<int> segments_;
    QString sample_url_;
    QString url_;
    QString md5_;
    QString sample_md5_;
    int file_size_ = 0;
};

}  // namespace zerlin
