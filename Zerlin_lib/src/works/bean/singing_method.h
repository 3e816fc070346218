#pragma once
#include <QString>

namespace zerlin {

/// One singing method (style) of a singer; a pattern names the chosen one by `id`. Plain data,
/// owned by its singer record; written before the record joins the catalogue, read anywhere.
class SingingMethod {
public:
    const QString& id() const { return id_; }
    void set_id(const QString& id) { id_ = id; }
    const QString& name() const { return name_; }
    void set_name(const QString& name) { name_ = name; }

private:
    QString id_;
    QString name_;
};

}  // namespace zerlin
