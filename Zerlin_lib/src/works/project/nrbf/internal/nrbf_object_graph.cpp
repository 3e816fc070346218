/*
 * Stores the objects of one stream and hands them out by id, decoding strings and fixed-size
 * records only when asked. Find searches the small-id table, then the hash, then the record runs;
 * Add, StartRun and ExtendRun consult it first, so an id is taken at most once across the three. A
 * reader resolves an id to an Object and passes that to MemberAt or Text. Integer and Real then
 * unpack a primitive, fetching 64-bit ones from the values KeepWide stored.
 */
#include "works/project/nrbf/internal/nrbf_object_graph.h"

#include <cstring>
#include <limits>

namespace QNrbf {

namespace {

template <typename T>
T LoadLittleEndian(const char* data) {
    // The format is little-endian, as is every target this builds for.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    // Copied rather than read through a cast pointer, because a member may start at any byte of
    // the stream.
    T value;
    std::memcpy(&value, data, sizeof(T));
    return value;
}

}  // namespace

ObjectGraph::ObjectGraph(QByteArrayView stream) : stream_(stream) {}

bool ObjectGraph::Add(qint32 id, const Object& object) {
    if (Find(id)) {
        return false;
    }
    // Ids are dense from 1 in a real stream; the table never grows past a few times the objects
    // held, so an id chosen to be huge goes to the hash instead.
    const auto wanted = static_cast<qsizetype>(id) + 1;
    // With no objects yet, id 4095 still goes to the table and 4096 to the hash. The choice is
    // made once: an id in the hash stays there when the limit later grows, so Find has to look in
    // both.
    if (id >= 0 && wanted <= 2 * object_count_ + 4096) {
        const size_t block = Block(id);
        if (by_small_id_.size() <= block) {
            by_small_id_.resize(block + 1);
        }
        if (!by_small_id_[block]) {
            // make_unique value-initializes the block, so each entry starts as kNone, which Find
            // takes to mean a free id.
            by_small_id_[block] = std::make_unique<Object[]>(kBlockSize);
        }
        by_small_id_[block][Offset(id)] = object;
    } else {
        by_other_id_.insert(id, object);
    }
    ++object_count_;
    return true;
}

std::optional<Object> ObjectGraph::Find(qint32 id) const {
    if (id >= 0 && Block(id) < by_small_id_.size() && by_small_id_[Block(id)]) {
        const Object& object = by_small_id_[Block(id)][Offset(id)];
        if (object.kind != Object::Kind::kNone) {
            return object;
        }
    }
    if (const auto it = by_other_id_.constFind(id); it != by_other_id_.constEnd()) {
        return it.value();
    }
    if (runs_.empty()) {
        return std::nullopt;
    }
    const auto within = [id](const RecordRun& run) {
        return id >= run.first_id && static_cast<qint64>(id) - run.first_id < run.count;
    };
    // The run that matched last is tried first, which spares the map search when a list is walked
    // in order.
    if (last_run_ < 0 || !within(runs_[static_cast<size_t>(last_run_)])) {
        // upper_bound finds the first run starting after the id, so only the run before it can
        // hold the id. With runs of 3 at 10 and 20, id 12 falls in the first (12 - 10 = 2), while
        // 15 falls in neither.
        auto after = run_by_first_id_.upper_bound(id);
        if (after == run_by_first_id_.begin() || !within(runs_[static_cast<size_t>(std::prev(after)->second)])) {
            return std::nullopt;
        }
        // Written even though the method is const, so look-ups on one graph must not run in
        // parallel.
        last_run_ = std::prev(after)->second;
    }
    const RecordRun& run = runs_[static_cast<size_t>(last_run_)];
    Object object;
    object.kind = Object::Kind::kFixedClass;
    object.info = run.meta;
    // The object is worked out, not stored: with first_id 10, start 100 and stride 8, id 12 starts
    // at 116. Its count stays 0, as it has no slots.
    object.start = run.start + (id - run.first_id) * run.stride;
    return object;
}

qint32 ObjectGraph::StartRun(qint32 id, qint32 meta, qint32 start, qint32 stride) {
    if (Find(id)) {
        return -1;
    }
    runs_.push_back(RecordRun{id, 1, meta, start, stride});
    // Runs are named by index because push_back may move the vector's elements.
    const auto index = static_cast<qint32>(runs_.size() - 1);
    run_by_first_id_.emplace(id, index);
    ++object_count_;
    return index;
}

bool ObjectGraph::ExtendRun(qint32 run, qint32 id, qint32 meta, qint32 start) {
    RecordRun& last = runs_[static_cast<size_t>(run)];
    // A run with first_id 10, count 3, start 100 and stride 8 accepts only id 13 at offset 124.
    // The sums are done in 64 bits so they cannot wrap. Find is still needed, as id 13 may already
    // belong to an object outside the run.
    if (meta != last.meta || static_cast<qint64>(id) != static_cast<qint64>(last.first_id) + last.count ||
        static_cast<qint64>(start) != last.start + static_cast<qint64>(last.count) * last.stride || Find(id)) {
        return false;
    }
    ++last.count;
    ++object_count_;
    return true;
}

qint32 ObjectGraph::AllocateSlots(qsizetype count) {
    // Every slot takes a byte of the stream at least, so the count stays far below the limit.
    if (count < 0 || slot_count_ + count > std::numeric_limits<qint32>::max()) {
        Corrupt();
    }
    const auto first = static_cast<qint32>(slot_count_);
    slot_count_ += count;
    // With 4000 slots in use, asking for 200 returns 4000 and adds a second block. The range then
    // spans two blocks, so reach each slot through SlotAt, not by stepping a pointer from the
    // first. New slots start as single nulls.
    while (slot_blocks_.size() * kBlockSize < static_cast<size_t>(slot_count_)) {
        slot_blocks_.push_back(std::make_unique<Value[]>(kBlockSize));
    }
    return first;
}

quint32 ObjectGraph::KeepWide(qint64 bits) {
    wide_.push_back(bits);
    return static_cast<quint32>(wide_.size() - 1);
}

qint32 ObjectGraph::Keep(std::unique_ptr<ClassMeta> meta) {
    metas_.push_back(std::move(meta));
    return static_cast<qint32>(metas_.size() - 1);
}

Value ObjectGraph::MemberAt(const Object& object, qsizetype index) const {
    if (object.kind == Object::Kind::kClass) {
        return SlotAt(object.start + static_cast<qint32>(index));
    }
    const ClassMeta& meta = Meta(object);
    const PrimitiveType type = meta.member_types[static_cast<size_t>(index)].primitive;
    // Offsets count from the record's first member: start 116 and offset 4 read at byte 120.
    const char* at = stream_.data() + object.start + meta.fixed_offsets[static_cast<size_t>(index)];
    switch (type) {
        case PrimitiveType::kBoolean:
            return Value::Primitive(type, *at != 0 ? 1 : 0);
        case PrimitiveType::kByte:
            return Value::Primitive(type, static_cast<quint8>(*at));
        case PrimitiveType::kSByte:
            // Sign-extended to 32 bits so that Integer gets the number back: byte 0xFF is kept as
            // 0xFFFFFFFF and reads as -1.
            return Value::Primitive(type, static_cast<quint32>(static_cast<qint32>(static_cast<qint8>(*at))));
        case PrimitiveType::kInt16:
            return Value::Primitive(type, static_cast<quint32>(static_cast<qint32>(LoadLittleEndian<qint16>(at))));
        case PrimitiveType::kUInt16:
            return Value::Primitive(type, LoadLittleEndian<quint16>(at));
        default:  // Int32, UInt32, Single: four bytes as they are
            return Value::Primitive(type, LoadLittleEndian<quint32>(at));
    }
}

qint64 ObjectGraph::Integer(const Value& value) const {
    switch (value.type()) {
        case PrimitiveType::kInt64:
        case PrimitiveType::kUInt64:
        case PrimitiveType::kTimeSpan:
        case PrimitiveType::kDateTime:
            return wide_[value.bits()];
        // Kept apart from the default so that 4294967295 does not come out as -1.
        case PrimitiveType::kUInt32:
            return value.bits();
        case PrimitiveType::kDouble:
        case PrimitiveType::kSingle:
        case PrimitiveType::kDecimal:
            return 0;
        default:  // the narrow signed kinds, sign-extended when kept
            return static_cast<qint32>(value.bits());
    }
}

double ObjectGraph::Real(const Value& value) const {
    if (value.type() == PrimitiveType::kDouble) {
        double real;
        // The slot holds only an index; the stored 64 bits are the double's pattern, so they are
        // copied, not converted.
        const qint64 bits = wide_[value.bits()];
        std::memcpy(&real, &bits, sizeof real);
        return real;
    }
    if (value.type() == PrimitiveType::kSingle) {
        float real;
        const quint32 bits = value.bits();
        std::memcpy(&real, &bits, sizeof real);
        return real;
    }
    return 0.0;
}

// The size is in bytes, not characters. Each call decodes afresh, which is why LegacyModelMapper
// keeps the texts it has seen.
QString ObjectGraph::Text(const Object& string) const {
    return QString::fromUtf8(stream_.data() + string.start, string.info);
}

}  // namespace QNrbf
