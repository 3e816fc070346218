#pragma once
// The object graph of one .NET Remoting Binary Format stream, as the record reader builds it.
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <variant>
#include <vector>

namespace QNrbf {

/// Thrown inside the reader and the model mapper; never leaves QNrbfStream.
struct NrbfError {
    enum class Kind { kTruncated, kCorrupt };
    Kind kind;
};

[[noreturn]] inline void Corrupt() { throw NrbfError{NrbfError::Kind::kCorrupt}; }

enum class PrimitiveType : quint8 {
    kBoolean = 1, kByte = 2, kChar = 3, kDecimal = 5, kDouble = 6, kInt16 = 7, kInt32 = 8,
    kInt64 = 9, kSByte = 10, kSingle = 11, kTimeSpan = 12, kDateTime = 13, kUInt16 = 14,
    kUInt32 = 15, kUInt64 = 16,
};

enum class BinaryType : quint8 {
    kPrimitive = 0, kString = 1, kObject = 2, kSystemClass = 3, kClass = 4, kObjectArray = 5,
    kStringArray = 6, kPrimitiveArray = 7,
};

/// A run of nulls; only array elements hold runs longer than one.
struct NullValue {
    qint32 count = 1;
};

/// Integer kinds (and Boolean, Char as its code point) land in `integer`, Single and Double
/// in `real`; Decimal is checked and dropped.
struct PrimitiveValue {
    PrimitiveType type = PrimitiveType::kInt32;
    union {
        qint64 integer = 0;
        double real;
    };
};

/// Every object, inline or not, is registered by its id; a value slot names it.
struct ReferenceValue {
    qint32 id = 0;
};

using Value = std::variant<NullValue, PrimitiveValue, ReferenceValue>;

struct MemberType {
    BinaryType type = BinaryType::kObject;
    PrimitiveType primitive = PrimitiveType::kInt32;  // for kPrimitive and kPrimitiveArray
};

struct ClassMeta {
    QString name;
    QStringList member_names;
    std::vector<MemberType> member_types;  // empty when the record carried no types
};

/// A run of values kept by the graph.
struct ValueSpan {
    const Value* data = nullptr;
    qint32 size = 0;
    const Value* begin() const { return data; }
    const Value* end() const { return data + size; }
};

struct ClassObject {
    const ClassMeta* meta = nullptr;
    ValueSpan members;  // in the order of meta->member_names

    /// The member's value, or null when the class has no such member.
    const Value* Member(QStringView name) const;
};

struct ArrayObject {
    qint32 length = 0;
    ValueSpan elements;  // null runs included; their counts make up `length`
};

/// Where the string's UTF-8 bytes lie in the stream; decoded when read (ObjectGraph::Text).
struct StringObject {
    qint32 offset = 0;
    qint32 size = 0;
};

using Object = std::variant<ClassObject, ArrayObject, StringObject>;

/// All objects of one stream by id, and the root's id. Objects sit in one list and are found by
/// id in a table indexed by the id (for the small positive ids the format hands out in order) or
/// a hash (any other id); their members and elements sit in blocks the graph owns, and strings
/// stay in the stream, which must outlive the graph.
class ObjectGraph {
public:
    explicit ObjectGraph(QByteArrayView stream = {}) : stream_(stream) {}

    /// False when the id is already taken.
    bool Add(qint32 id, Object object);
    const Object* Find(qint32 id) const;

    /// Room for `count` values that stay where they are for the graph's life.
    Value* AllocateValues(qsizetype count);
    /// Keeps a class description for the graph's life.
    const ClassMeta* Keep(std::unique_ptr<ClassMeta> meta);
    QString Text(const StringObject& string) const;

    qint32 root_id = 0;

private:
    QByteArrayView stream_;
    std::vector<Object> objects_;
    std::vector<qint32> by_small_id_;  // id -> index + 1; 0 for none
    QHash<qint32, qint32> by_other_id_;
    std::vector<std::unique_ptr<Value[]>> blocks_;
    Value* block_ = nullptr;  // the block small runs are cut from
    qsizetype block_used_ = 0;
    std::vector<std::unique_ptr<ClassMeta>> metas_;
};

}  // namespace QNrbf
