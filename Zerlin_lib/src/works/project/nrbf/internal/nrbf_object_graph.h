#pragma once
// The object graph of one .NET Remoting Binary Format stream, as the record reader builds it.
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>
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

/// One member or element slot: a run of nulls (only array elements hold runs longer than one),
/// a primitive, or a reference to an object by id (every object, inline or not, is registered by
/// its id). Eight bytes, since a large project holds millions: a primitive of 64 bits keeps only
/// the index of its value in the graph (ObjectGraph::Integer, ObjectGraph::Real).
class Value {
public:
    enum class Kind : quint8 { kNull, kPrimitive, kReference, kRun };

    static Value Null(qint32 count = 1) { return Value(Kind::kNull, PrimitiveType::kInt32, count); }
    static Value Reference(qint32 id) { return Value(Kind::kReference, PrimitiveType::kInt32, id); }
    /// Array elements only: the records of a run (ObjectGraph::Run), one entry each.
    static Value Run(qint32 index) { return Value(Kind::kRun, PrimitiveType::kInt32, index); }
    /// `bits`: the value itself for the narrow kinds (a Single as its bit pattern), the index of
    /// the wide value for the others.
    static Value Primitive(PrimitiveType type, quint32 bits) {
        return Value(Kind::kPrimitive, type, static_cast<qint32>(bits));
    }

    Value() = default;
    Kind kind() const { return kind_; }
    bool IsNull() const { return kind_ == Kind::kNull; }
    bool IsReference() const { return kind_ == Kind::kReference; }
    bool IsPrimitive() const { return kind_ == Kind::kPrimitive; }
    bool IsRun() const { return kind_ == Kind::kRun; }
    /// The null run's length: 1 for anything that is neither a null run nor a run of records.
    qint32 span() const { return kind_ == Kind::kNull ? payload_ : 1; }
    /// The object's id for a reference, the run's index for a run.
    qint32 id() const { return payload_; }
    PrimitiveType type() const { return type_; }
    quint32 bits() const { return static_cast<quint32>(payload_); }

private:
    Value(Kind kind, PrimitiveType type, qint32 payload) : kind_(kind), type_(type), payload_(payload) {}

    Kind kind_ = Kind::kNull;
    PrimitiveType type_ = PrimitiveType::kInt32;
    qint32 payload_ = 1;
};
static_assert(sizeof(Value) == 8);

struct MemberType {
    BinaryType type = BinaryType::kObject;
    PrimitiveType primitive = PrimitiveType::kInt32;  // for kPrimitive and kPrimitiveArray
};

struct ClassMeta {
    QString name;
    QStringList member_names;
    std::vector<MemberType> member_types;  // empty when the record carried no types
    /// Where each member starts in the record, when every member is a narrow primitive of a
    /// fixed size (such records are read from the stream when asked; none of their slots is
    /// kept); empty otherwise.
    std::vector<qint32> fixed_offsets;
    qint32 fixed_size = 0;

    /// The member's position, -1 when the class has no such member.
    qsizetype IndexOf(QStringView member) const { return member_names.indexOf(member); }
};

/// One object of the graph; 16 bytes, since a large project holds millions.
struct Object {
    enum class Kind : quint8 { kNone, kClass, kFixedClass, kArray, kString };

    Kind kind = Kind::kNone;
    /// kClass, kFixedClass: the class's index (ObjectGraph::Meta). kArray: the length, null
    /// runs counted by their length. kString: the size in bytes.
    qint32 info = 0;
    /// kClass, kArray: the first slot (ObjectGraph::Slots). kFixedClass, kString: the offset of
    /// the members or the text in the stream.
    qint32 start = 0;
    /// kClass, kArray: how many slots (for an array, null runs count once).
    qint32 count = 0;

    bool IsClass() const { return kind == Kind::kClass || kind == Kind::kFixedClass; }
};
static_assert(sizeof(Object) == 16);

/// Records of one fixed-size class written one after the other with consecutive ids, as the
/// elements of a list of points are: kept as one entry rather than an object each.
struct RecordRun {
    qint32 first_id = 0;
    qint32 count = 0;
    qint32 meta = 0;    // the class's index
    qint32 start = 0;   // where the first record's members lie in the stream
    qint32 stride = 0;  // bytes from one record's members to the next one's
};

/// All objects of one stream by id, and the root's id. Objects are found by id in a table
/// indexed by the id (for the small positive ids the format hands out in order) or a hash (any
/// other id); their slots sit in blocks the graph owns, and strings and records of fixed-size
/// members stay in the stream, which must outlive the graph. Table and slots grow by blocks that
/// never move, so a large stream is never copied into a larger buffer while it is read.
class ObjectGraph {
public:
    /// `stream`: the bytes the objects are read from.
    explicit ObjectGraph(QByteArrayView stream = {});

    /// False when the id is already taken.
    bool Add(qint32 id, const Object& object);
    /// Empty when no object has the id.
    std::optional<Object> Find(qint32 id) const;

    /// A run of one record of class `meta` (members at `start`, the next record's `stride` bytes
    /// further); its index, or -1 when the id is already taken.
    qint32 StartRun(qint32 id, qint32 meta, qint32 start, qint32 stride);
    /// Adds the record to the run when it is the run's next one (next id, same class, right
    /// after it in the stream, id not taken); false otherwise.
    bool ExtendRun(qint32 run, qint32 id, qint32 meta, qint32 start);
    const RecordRun& Run(qint32 index) const { return runs_[static_cast<size_t>(index)]; }

    /// Room for `count` consecutive slots; returns the index of the first.
    qint32 AllocateSlots(qsizetype count);
    Value& SlotAt(qint32 index) { return slot_blocks_[Block(index)][Offset(index)]; }
    const Value& SlotAt(qint32 index) const { return slot_blocks_[Block(index)][Offset(index)]; }
    /// Keeps a 64-bit value; the returned index goes into its slot.
    quint32 KeepWide(qint64 bits);

    /// Keeps a class description for the graph's life; returns its index.
    qint32 Keep(std::unique_ptr<ClassMeta> meta);
    const ClassMeta* MetaAt(qint32 index) const { return metas_[static_cast<size_t>(index)].get(); }
    const ClassMeta& Meta(const Object& object) const { return *MetaAt(object.info); }

    /// Member `index` of a class object (kClass or kFixedClass); the index must lie below its
    /// class's member count.
    Value MemberAt(const Object& object, qsizetype index) const;
    /// The value of a primitive slot: integer kinds (Boolean, Char as its code point) as
    /// integers, Single and Double as reals; Decimal reads as 0.
    qint64 Integer(const Value& value) const;
    double Real(const Value& value) const;
    QString Text(const Object& string) const;

    qint32 root_id = 0;

private:
    // Blocks of 4096: a small file's graph no longer starts by clearing 1.5 MB, and a block
    // (64 KB of objects, 32 KB of slots) stays a small allocation.
    static constexpr int kBlockBits = 12;
    static constexpr size_t kBlockSize = size_t{1} << kBlockBits;
    static size_t Block(qint32 index) { return static_cast<size_t>(index) >> kBlockBits; }
    static size_t Offset(qint32 index) { return static_cast<size_t>(index) & ((size_t{1} << kBlockBits) - 1); }

    QByteArrayView stream_;
    std::vector<std::unique_ptr<Object[]>> by_small_id_;  // by the id's block; null for a block without objects
    QHash<qint32, Object> by_other_id_;
    qsizetype object_count_ = 0;
    std::vector<std::unique_ptr<Value[]>> slot_blocks_;
    qint64 slot_count_ = 0;
    std::vector<qint64> wide_;
    std::vector<std::unique_ptr<ClassMeta>> metas_;
    std::vector<RecordRun> runs_;
    std::map<qint32, qint32> run_by_first_id_;
    mutable qint32 last_run_ = -1;  // lists are walked in order: most look-ups hit the same run
};

}  // namespace QNrbf
