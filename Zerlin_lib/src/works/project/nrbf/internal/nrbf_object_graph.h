#pragma once
// The object graph of one .NET Remoting Binary Format stream, as the record reader builds it.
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
    qint64 integer = 0;
    double real = 0.0;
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

struct ClassObject {
    std::shared_ptr<const ClassMeta> meta;
    std::vector<Value> members;  // in the order of meta->member_names

    /// The member's value, or null when the class has no such member.
    const Value* Member(QStringView name) const;
};

struct ArrayObject {
    qint32 length = 0;
    std::vector<Value> elements;  // null runs included; their counts make up `length`
};

struct StringObject {
    QString text;
};

using Object = std::variant<ClassObject, ArrayObject, StringObject>;

/// All objects of one stream by id, and the root's id.
class ObjectGraph {
public:
    /// False when the id is already taken.
    bool Add(qint32 id, Object object);
    const Object* Find(qint32 id) const;

    qint32 root_id = 0;

private:
    QHash<qint32, Object> objects_;
};

}  // namespace QNrbf
