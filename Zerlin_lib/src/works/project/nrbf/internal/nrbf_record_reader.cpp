/*
 * Decodes a serialized object graph in one forward pass over a byte view: ReadGraph takes the
 * header, then hands on record after record until the message end. Class and array readers call
 * back into the same record readers for what lies inline, so nesting in the stream becomes
 * recursion here. Objects enter the ObjectGraph under their ids, strings and fixed-size classes
 * merely as positions in the bytes. A class layout is remembered under the id of the object that
 * carried it, for later records that name it. Failures leave as exceptions.
 */
#include "works/project/nrbf/internal/nrbf_record_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace QNrbf {

namespace {

// Record type numbers of the format.
enum RecordType : quint8 {
    kSerializedStreamHeader = 0,
    kClassWithId = 1,
    kSystemClassWithMembers = 2,
    kClassWithMembers = 3,
    kSystemClassWithMembersAndTypes = 4,
    kClassWithMembersAndTypes = 5,
    kBinaryObjectString = 6,
    kBinaryArray = 7,
    kMemberPrimitiveTyped = 8,
    kMemberReference = 9,
    kObjectNull = 10,
    kMessageEnd = 11,
    kBinaryLibrary = 12,
    // A run of nulls whose count is one byte; kObjectNullMultiple has a four-byte count.
    kObjectNullMultiple256 = 13,
    kObjectNullMultiple = 14,
    kArraySinglePrimitive = 15,
    kArraySingleObject = 16,
    kArraySingleString = 17,
};

// The shapes ReadArrayRecord accepts; neither stores lower bounds ahead of the element type.
enum BinaryArrayType : quint8 { kSingle = 0, kJagged = 1 };

// Nested inline objects recurse; a hostile stream must not exhaust the stack.
constexpr int kMaxDepth = 64;


// Bytes a value of the kind takes; 0 for Char and Decimal, whose size varies.
qint32 FixedPrimitiveSize(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::kDouble:
        case PrimitiveType::kInt64:
        case PrimitiveType::kUInt64:
        case PrimitiveType::kTimeSpan:
        case PrimitiveType::kDateTime:
            return 8;
        case PrimitiveType::kInt32:
        case PrimitiveType::kUInt32:
        case PrimitiveType::kSingle:
            return 4;
        case PrimitiveType::kInt16:
        case PrimitiveType::kUInt16:
            return 2;
        case PrimitiveType::kChar:
        case PrimitiveType::kDecimal:
            return 0;
        // Boolean, Byte and SByte are what remains of the kinds ReadPrimitive handles.
        default:
            return 1;
    }
}

// Bytes one element takes at least; Char and Decimal take at least one.
qsizetype MinPrimitiveSize(PrimitiveType type) { return std::max(FixedPrimitiveSize(type), 1); }

// Records such as points and tempo changes hold only narrow primitives: their members have
// fixed places, so the graph can read them from the stream instead of keeping slots.
void SetFixedLayout(ClassMeta* meta) {
    // Without member types, or without members, the offsets stay empty, and empty offsets send a
    // class down the slot path.
    if (meta->member_types.empty()) {
        return;
    }
    // Built aside so that an early return leaves the meta untouched. Int32, Boolean, Int16 give
    // offsets 0, 4, 5 and a size of 7.
    std::vector<qint32> offsets;
    offsets.reserve(meta->member_types.size());
    qint32 size = 0;
    for (const MemberType& member : meta->member_types) {
        // The 64-bit kinds are kept beside the slots (ObjectGraph::KeepWide), not read in place.
        const qint32 member_size = member.type == BinaryType::kPrimitive ? FixedPrimitiveSize(member.primitive) : 0;
        // Zero means a member that is no primitive or whose size varies. One such member, or a
        // wide one, rules out the fixed layout for the whole class.
        if (member_size == 0 || member_size > 4) {
            return;
        }
        offsets.push_back(size);
        size += member_size;
    }
    meta->fixed_offsets = std::move(offsets);
    meta->fixed_size = size;
}

// Holds one nesting level for the length of a scope. Class, array and run records share the
// counter, so the 65th level open at once is refused.
class DepthGuard {
public:
    explicit DepthGuard(int* depth) : depth_(depth) {
        if (++*depth_ > kMaxDepth) {
            // The destructor does not run when the constructor throws, so the level is given back
            // here.
            --*depth_;
            Corrupt();
        }
    }
    ~DepthGuard() { --*depth_; }
    // A copy would give the same level back twice.
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int* depth_;
};

}  // namespace

// Compares with the bytes left instead of adding to the position, so a huge request cannot
// overflow. Running short is kTruncated, kept apart from Corrupt() because the stream reports the
// two differently.
void RecordReader::Need(qsizetype bytes) const {
    if (bytes < 0 || bytes > Remaining()) {
        throw NrbfError{NrbfError::Kind::kTruncated};
    }
}

quint8 RecordReader::ReadU8() {
    Need(1);
    return static_cast<quint8>(data_[pos_++]);
}

template <typename T>
T RecordReader::ReadFixed() {
    Need(sizeof(T));
    // The format is little-endian, as is every target this builds for.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    T value;
    // Values follow each other without padding, so they are copied out rather than read through a
    // possibly misaligned pointer.
    std::memcpy(&value, data_.data() + pos_, sizeof(T));
    pos_ += static_cast<qsizetype>(sizeof(T));
    return value;
}

qint32 RecordReader::ReadI32() { return ReadFixed<qint32>(); }

// A count of items that each take at least one byte: never more than the bytes left.
qint32 RecordReader::ReadCount() {
    const qint32 count = ReadI32();
    if (count < 0) {
        Corrupt();
    }
    // ReadClassInfo reserves room by this count, so an absurd one has to fail before that.
    Need(count);
    return count;
}

QString RecordReader::ReadLengthPrefixedString() {
    const Object text = ReadStringInPlace();
    return QString::fromUtf8(data_.data() + text.start, text.info);
}

// The length comes in groups of seven bits, lowest first, with the top bit set while more follow:
// 0xAC 0x02 is 0x2C + (2 << 7) = 300. The result holds an index into the view and a byte count,
// not characters.
Object RecordReader::ReadStringInPlace() {
    quint32 length = 0;
    for (int i = 0;; ++i) {
        const quint8 byte = ReadU8();
        length |= static_cast<quint32>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) {
            break;
        }
        if (i == 4) {
            Corrupt();  // a length takes at most five bytes
        }
    }
    // Start and length are stored as qint32, so a larger value would turn negative in the cast
    // below.
    if (length > static_cast<quint32>(std::numeric_limits<qint32>::max())) {
        Corrupt();
    }
    Need(static_cast<qsizetype>(length));
    // The view never exceeds 2 GB: the readers' caps lie far below.
    Object text;
    text.kind = Object::Kind::kString;
    text.start = static_cast<qint32>(pos_);
    text.info = static_cast<qint32>(length);
    pos_ += static_cast<qsizetype>(length);
    return text;
}

// The switches over primitive kinds rely on this check, as the cast alone would accept any byte.
PrimitiveType RecordReader::ReadPrimitiveType() {
    const quint8 raw = ReadU8();
    if (raw < 1 || raw > 16 || raw == 4) {  // 4 is unused; 17 and 18 are not values
        Corrupt();
    }
    return static_cast<PrimitiveType>(raw);
}

// Decodes one UTF-8 character: the lead byte tells how many bytes follow, and each adds six bits.
// 0xE2 0x82 0xAC starts as 2, becomes 0x82, then 0x20AC.
qint32 RecordReader::ReadChar() {
    const quint8 lead = ReadU8();
    int tail = 0;
    qint32 code = lead;
    if (lead >= 0xF0 && lead < 0xF8) {
        tail = 3;
        code = lead & 0x07;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        tail = 2;
        code = lead & 0x0F;
    } else if (lead >= 0xC0 && lead < 0xE0) {
        tail = 1;
        code = lead & 0x1F;
    } else if (lead >= 0x80) {
        // A continuation byte, or 0xF8 and above, cannot start a character.
        Corrupt();
    }
    for (int i = 0; i < tail; ++i) {
        const quint8 next = ReadU8();
        if ((next & 0xC0) != 0x80) {
            Corrupt();
        }
        code = (code << 6) | (next & 0x3F);
    }
    return code;
}

// Narrow kinds are carried as 32 bits in the Value itself; 64-bit kinds go to the graph, and the
// Value carries what KeepWide returns for them.
Value RecordReader::ReadPrimitive(PrimitiveType type) {
    const auto narrow = [type](auto value) { return Value::Primitive(type, static_cast<quint32>(value)); };
    switch (type) {
        case PrimitiveType::kBoolean:
            return narrow(ReadU8() != 0 ? 1 : 0);
        case PrimitiveType::kByte:
            return narrow(ReadU8());
        case PrimitiveType::kSByte:
            // Widened with its sign before it becomes 32 bits: 0xFF is stored as 0xFFFFFFFF, which
            // reads back as -1. Int16 below does the same.
            return narrow(static_cast<qint32>(static_cast<qint8>(ReadU8())));
        case PrimitiveType::kChar:
            return narrow(ReadChar());
        case PrimitiveType::kDecimal:
            ReadLengthPrefixedString();  // kept as text by the format; nothing here needs it
            return narrow(0);
        case PrimitiveType::kSingle:
            return narrow(ReadFixed<quint32>());  // the bit pattern
        case PrimitiveType::kInt16:
            return narrow(static_cast<qint32>(ReadFixed<qint16>()));
        case PrimitiveType::kUInt16:
            return narrow(ReadFixed<quint16>());
        case PrimitiveType::kInt32:
            return narrow(ReadFixed<qint32>());
        case PrimitiveType::kUInt32:
            return narrow(ReadFixed<quint32>());
        // A Double goes through as its bit pattern too, with no conversion to an integer value.
        case PrimitiveType::kDouble:
        case PrimitiveType::kInt64:
        case PrimitiveType::kUInt64:
        case PrimitiveType::kTimeSpan:
        case PrimitiveType::kDateTime:
            return Value::Primitive(type, graph_->KeepWide(ReadFixed<qint64>()));
    }
    Corrupt();  // ReadPrimitiveType lets no other kind through
}

// Called once an object's body has been read, so inner objects enter the graph before the one that
// holds them.
void RecordReader::Register(qint32 id, const Object& object) {
    if (!graph_->Add(id, object)) {
        Corrupt();  // two objects with one id
    }
}

void RecordReader::ReadGraph(ObjectGraph* graph) {
    graph_ = graph;
    // Class ids hold for one stream only, and a read that threw may have left gathered elements
    // behind. The position is not reset: reading goes on from where it stands.
    metas_.clear();
    elements_.clear();
    if (ReadU8() != kSerializedStreamHeader) {
        Corrupt();
    }
    graph->root_id = ReadI32();
    ReadI32();  // header id
    const qint32 major = ReadI32();
    const qint32 minor = ReadI32();
    if (major != 1 || minor != 0) {
        Corrupt();
    }
    for (;;) {
        const quint8 type = ReadU8();
        if (type == kMessageEnd) {
            break;
        }
        if (type == kBinaryLibrary) {
            ReadLibraryRecord();
        } else {
            ReadObjectRecord(type);
        }
    }
    // The header names the root before any object has been read, so its presence can be checked
    // only after the last record.
    if (!graph->Find(graph->root_id)) {
        Corrupt();
    }
    graph_ = nullptr;
}

// Serves both top-level records and inline values, with the type byte already taken by the caller.
qint32 RecordReader::ReadObjectRecord(quint8 record_type) {
    switch (record_type) {
        case kClassWithId:
        case kSystemClassWithMembers:
        case kClassWithMembers:
        case kSystemClassWithMembersAndTypes:
        case kClassWithMembersAndTypes:
            return ReadClassRecord(record_type);
        case kBinaryArray:
        case kArraySinglePrimitive:
        case kArraySingleObject:
        case kArraySingleString:
            return ReadArrayRecord(record_type);
        case kBinaryObjectString:
            return ReadStringRecord();
        default:
            // A message end in the middle of an object arrives here, as does a null or a reference
            // at top level.
            Corrupt();
    }
}

// Nothing is kept; the fields are read so that the position lands on the next record.
void RecordReader::ReadLibraryRecord() {
    ReadI32();  // library id
    ReadLengthPrefixedString();
}

qint32 RecordReader::ReadStringRecord() {
    const qint32 id = ReadI32();
    Register(id, ReadStringInPlace());
    return id;
}

// Reads the part that all four describing class records share. Member types and the library id
// follow it in some of them and are left to ReadClassRecord.
std::unique_ptr<ClassMeta> RecordReader::ReadClassInfo(qint32* id) {
    auto meta = std::make_unique<ClassMeta>();
    *id = ReadI32();
    meta->name = ReadLengthPrefixedString();
    const qint32 count = ReadCount();
    meta->member_names.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        meta->member_names.append(ReadLengthPrefixedString());
    }
    return meta;
}

// Some types have extra data that must be consumed to stay in step. Only the primitive kind is
// kept: an inline object brings its own class description or names an earlier one.
MemberType RecordReader::ReadMemberTypeInfo(BinaryType type) {
    MemberType member;
    member.type = type;
    switch (type) {
        case BinaryType::kPrimitive:
        case BinaryType::kPrimitiveArray:
            member.primitive = ReadPrimitiveType();
            break;
        case BinaryType::kSystemClass:
            ReadLengthPrefixedString();
            break;
        case BinaryType::kClass:
            ReadLengthPrefixedString();
            ReadI32();  // library id
            break;
        default:
            break;
    }
    return member;
}

// Settles the layout first, from an earlier record or from this one, and then reads the member
// values either as one fixed block or slot by slot.
qint32 RecordReader::ReadClassRecord(quint8 record_type) {
    const DepthGuard guard(&depth_);
    qint32 id = 0;
    qint32 meta_index = -1;
    if (record_type == kClassWithId) {
        id = ReadI32();
        const auto known = metas_.constFind(ReadI32());
        if (known == metas_.constEnd()) {
            Corrupt();  // refers to a class not described before
        }
        meta_index = known.value();
    } else {
        std::unique_ptr<ClassMeta> info = ReadClassInfo(&id);
        const bool typed = record_type == kSystemClassWithMembersAndTypes ||
                           record_type == kClassWithMembersAndTypes;
        // Without types the list stays empty, and each member is then read as a record of its own.
        if (typed) {
            const qsizetype count = info->member_names.size();
            Need(count);
            std::vector<BinaryType> types;
            types.reserve(static_cast<size_t>(count));
            // The stream holds the type bytes of all members first and their extra data after
            // that, hence two passes.
            for (qsizetype i = 0; i < count; ++i) {
                const quint8 raw = ReadU8();
                if (raw > static_cast<quint8>(BinaryType::kPrimitiveArray)) {
                    Corrupt();
                }
                types.push_back(static_cast<BinaryType>(raw));
            }
            info->member_types.reserve(types.size());
            for (const BinaryType type : types) {
                info->member_types.push_back(ReadMemberTypeInfo(type));
            }
            SetFixedLayout(info.get());
        }
        if (record_type == kClassWithMembers || record_type == kClassWithMembersAndTypes) {
            ReadI32();  // library id
        }
        // A second layout under one id would make it unclear which one a later kClassWithId means.
        if (metas_.contains(id)) {
            Corrupt();
        }
        meta_index = graph_->Keep(std::move(info));
        // Entered before the members are read, since a member may hold an inline object of this
        // same class that refers to this id.
        metas_.insert(id, meta_index);
    }
    // The reference stays in use while nested records hand further metas to the graph, so Keep
    // must not move those it already holds.
    const ClassMeta& meta = *graph_->MetaAt(meta_index);

    Object object;
    object.info = meta_index;
    if (!meta.fixed_offsets.empty()) {
        // Narrow primitives only: nothing to keep, the members are read where they lie.
        Need(meta.fixed_size);
        object.kind = Object::Kind::kFixedClass;
        // Points at the first member, past the record header; member i lies fixed_offsets[i] bytes
        // further on.
        object.start = static_cast<qint32>(pos_);
        pos_ += meta.fixed_size;
        Register(id, object);
        return id;
    }
    // Every member takes a byte at least, so the count is checked against what is left before
    // room is made; the room is the graph's, so nested objects read meanwhile never move it.
    const qsizetype count = meta.member_names.size();
    Need(count);
    object.kind = Object::Kind::kClass;
    object.start = graph_->AllocateSlots(count);
    object.count = static_cast<qint32>(count);
    for (qsizetype i = 0; i < count; ++i) {
        const MemberType* type =
            meta.member_types.empty() ? nullptr : &meta.member_types[static_cast<size_t>(i)];
        // Read into a local first: a nested object allocates slots of its own, so this slot is
        // looked up only when that is over.
        const Value value = ReadMember(type);
        graph_->SlotAt(object.start + static_cast<qint32>(i)) = value;
    }
    Register(id, object);
    return id;
}

// A member declared primitive lies bare in the stream, with no record type byte before it; any
// other begins with one.
Value RecordReader::ReadMember(const MemberType* type) {
    if (type != nullptr && type->type == BinaryType::kPrimitive) {
        return ReadPrimitive(type->primitive);
    }
    // A member fills exactly one slot, so a run covering several nulls has no place here.
    return ReadValueRecord(NullRuns::kRefused);
}

Value RecordReader::ReadValueRecord(NullRuns runs) {
    for (;;) {
        const quint8 type = ReadU8();
        switch (type) {
            case kBinaryLibrary:
                ReadLibraryRecord();  // may stand right before the object that uses it
                continue;
            case kMemberPrimitiveTyped:
                return ReadPrimitive(ReadPrimitiveType());
            case kMemberReference:
                // The id is not looked up, because the object may come later in the stream.
                return Value::Reference(ReadI32());
            case kObjectNull:
                return Value::Null();
            case kObjectNullMultiple256:
            case kObjectNullMultiple: {
                if (runs == NullRuns::kRefused) {
                    Corrupt();
                }
                const qint32 count = type == kObjectNullMultiple256 ? ReadU8() : ReadI32();
                // A run of zero would take a slot without covering an element, and a negative one
                // would raise the number still to read.
                if (count < 1) {
                    Corrupt();
                }
                return Value::Null(count);
            }
            default:
                // The inline object is read whole and registered, and its holder gets a reference,
                // just as if the stream had stored one.
                return Value::Reference(ReadObjectRecord(type));
        }
    }
}

// The array's info is its declared length, while count is the number of slots used, which is
// smaller when runs stand for several elements.
qint32 RecordReader::ReadArrayRecord(quint8 record_type) {
    const DepthGuard guard(&depth_);
    const qint32 id = ReadI32();
    Object array;
    array.kind = Object::Kind::kArray;
    MemberType element;
    if (record_type == kBinaryArray) {
        const quint8 shape = ReadU8();
        const qint32 rank = ReadI32();
        if ((shape != kSingle && shape != kJagged) || rank != 1) {
            Corrupt();  // multi-dimensional and offset arrays are not used here
        }
        array.info = ReadI32();
        const quint8 raw = ReadU8();
        if (raw > static_cast<quint8>(BinaryType::kPrimitiveArray)) {
            Corrupt();
        }
        element = ReadMemberTypeInfo(static_cast<BinaryType>(raw));
    } else {
        array.info = ReadI32();
        if (record_type == kArraySinglePrimitive) {
            element.type = BinaryType::kPrimitive;
            element.primitive = ReadPrimitiveType();
        } else {
            element.type = record_type == kArraySingleString ? BinaryType::kString : BinaryType::kObject;
        }
    }
    // Checked before ReadElements, which multiplies the length and allocates by it.
    if (array.info < 0) {
        Corrupt();
    }
    ReadElements(element, &array);
    Register(id, array);
    return id;
}

// Looks at the nine header bytes without moving the position, and takes the record only when its
// class is known and has a fixed layout.
bool RecordReader::ReadRunRecord(qint32* run) {
    constexpr qsizetype kHeader = 9;  // record type, id, class id
    if (Remaining() < kHeader || static_cast<quint8>(data_[pos_]) != kClassWithId) {
        return false;
    }
    qint32 id;
    qint32 class_id;
    std::memcpy(&id, data_.data() + pos_ + 1, sizeof id);
    std::memcpy(&class_id, data_.data() + pos_ + 5, sizeof class_id);
    const auto known = metas_.constFind(class_id);
    if (known == metas_.constEnd() || graph_->MetaAt(known.value())->fixed_offsets.empty()) {
        return false;  // read as any other record, which reports what is wrong with it
    }
    const ClassMeta& meta = *graph_->MetaAt(known.value());
    // Keeps the same depth limit that ReadClassRecord would apply to this record.
    const DepthGuard guard(&depth_);
    pos_ += kHeader;
    Need(meta.fixed_size);
    const auto start = static_cast<qint32>(pos_);
    pos_ += meta.fixed_size;
    // When the graph does not extend the run, a new one starts with the distance from one body to
    // the next: for 8 bytes of members, 9 + 8 = 17.
    if (*run >= 0 && graph_->ExtendRun(*run, id, known.value(), start)) {
        return true;
    }
    *run = graph_->StartRun(id, known.value(), start, static_cast<qint32>(kHeader) + meta.fixed_size);
    if (*run < 0) {
        Corrupt();  // two objects with one id
    }
    // Pushed only when a run starts, so a long row of records costs a single slot.
    elements_.push_back(Value::Run(*run));
    return true;
}

void RecordReader::ReadElements(const MemberType& element_type, Object* array) {
    if (element_type.type == BinaryType::kPrimitive) {
        // Widened before multiplying so that the product does not overflow 32 bits: 1000 Int32
        // values need 4000 bytes.
        Need(static_cast<qsizetype>(array->info) * MinPrimitiveSize(element_type.primitive));
        array->start = graph_->AllocateSlots(array->info);
        array->count = array->info;
        for (qint32 i = 0; i < array->info; ++i) {
            const Value value = ReadPrimitive(element_type.primitive);
            graph_->SlotAt(array->start + i) = value;
        }
        return;
    }
    // A run of nulls covers many span in a few bytes, so the length alone bounds nothing; the
    // elements are gathered first, since their objects are read (and kept) in between. Arrays
    // read inside gather theirs above these and are done before the next one comes.
    const size_t base = elements_.size();
    qint32 left = array->info;
    qint32 run = -1;  // the run the element before belongs to
    // Counts elements, not slots. With length 10, a null run of 7 and three references, it goes
    // 10, 3, 2, 1, 0 and four slots are used.
    while (left > 0) {
        if (ReadRunRecord(&run)) {
            --left;
            continue;
        }
        // Any other element ends the run, so later records begin a new one.
        run = -1;
        const Value value = ReadValueRecord(NullRuns::kAllowed);
        // A run of nulls may not reach past the declared end of the array.
        if (value.span() > left) {
            Corrupt();
        }
        left -= value.span();
        elements_.push_back(value);
    }
    // Each gathered value took at least one byte of the stream, so this room is bounded by its
    // size and not by the declared length.
    const auto count = static_cast<qsizetype>(elements_.size() - base);
    array->start = graph_->AllocateSlots(count);
    array->count = static_cast<qint32>(count);
    for (qsizetype i = 0; i < count; ++i) {
        graph_->SlotAt(array->start + static_cast<qint32>(i)) = elements_[base + static_cast<size_t>(i)];
    }
    // Drops this array's part only; what lies below belongs to the arrays still being read around
    // it.
    elements_.resize(base);
}

}  // namespace QNrbf
