/*
 * Collects typed values under string keys and turns them into a JSON object, with the setters all
 * going through Set.
 */
#include "support/sensors_analytics/properties_node.h"

#include <QString>

namespace sensors_analytics {

void PropertiesNode::SetBool(const std::string& key, bool value) { Set(key, value); }
void PropertiesNode::SetNumber(const std::string& key, int32_t value) { Set(key, value); }
void PropertiesNode::SetNumber(const std::string& key, int64_t value) { Set(key, value); }
void PropertiesNode::SetNumber(const std::string& key, double value) { Set(key, value); }
void PropertiesNode::SetString(const std::string& key, const std::string& value) { Set(key, value); }

// Searches linearly and replaces in place, so a key keeps its first position: a=1, b=2, a=3 leaves
// a=3, b=2. The new value may be of another type.
void PropertiesNode::Set(const std::string& key, Value value) {
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(key, std::move(value));
}

QJsonObject PropertiesNode::ToJson(const QJsonObject& base) const {
    QJsonObject object = base;
    for (const auto& [key, value] : entries_) {
        const QString name = QString::fromStdString(key);
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    object.insert(name, QString::fromStdString(v));
                } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
                    // The cast picks one QJsonValue overload for both widths, also where int64_t
                    // is a different type from qint64.
                    object.insert(name, static_cast<qint64>(v));
                } else {
                    // Booleans and doubles go in unchanged, so true stays a JSON boolean.
                    object.insert(name, v);
                }
            },
            value);
    }
    return object;
}

}  // namespace sensors_analytics
