#pragma once
#include <QPoint>
#include <QString>

namespace zerlin {

/// One status badge of a singer ("New", "Hot" ...). Plain data owned by the singer's metadata;
/// written before the record joins the catalogue, read anywhere.
class SingerMetaStatus {
public:
    const QString& background_color() const { return background_color_; }
    void set_background_color(const QString& color) { background_color_ = color; }
    const QString& color() const { return color_; }
    void set_color(const QString& color) { color_ = color; }
    const QString& image() const { return image_; }
    void set_image(const QString& image) { image_ = image; }
    const QString& label() const { return label_; }
    void set_label(const QString& label) { label_ = label; }
    /// (x, y); (0, 0) unless the catalogue gave both.
    const QPoint& location() const { return location_; }
    void set_location(const QPoint& location) { location_ = location; }

private:
    QString background_color_;
    QString color_;
    QString image_;
    QString label_;
    QPoint location_;
};

}  // namespace zerlin
