#pragma once
#include <QJsonObject>

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace sensors_analytics {

/// The typed properties of one analytics record: booleans, 32- and 64-bit integers, doubles and
/// UTF-8 strings under string keys, kept in the order they were set. A later value under the
/// same key replaces the earlier one. A plain value type; not shared between threads.
class PropertiesNode {
public:
    using Value = std::variant<bool, int32_t, int64_t, double, std::string>;

    void SetBool(const std::string& key, bool value);
    void SetNumber(const std::string& key, int32_t value);
    void SetNumber(const std::string& key, int64_t value);
    void SetNumber(const std::string& key, double value);
    /// `value` must be UTF-8.
    void SetString(const std::string& key, const std::string& value);

    bool empty() const { return entries_.empty(); }
    const std::vector<std::pair<std::string, Value>>& entries() const { return entries_; }

    /// The properties as a JSON object; `base` gives values a key of this node overrides.
    QJsonObject ToJson(const QJsonObject& base = {}) const;

private:
    void Set(const std::string& key, Value value);

    std::vector<std::pair<std::string, Value>> entries_;
};

}  // namespace sensors_analytics
