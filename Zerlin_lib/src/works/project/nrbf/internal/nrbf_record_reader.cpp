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
    kObjectNullMultiple256 = 13,
    kObjectNullMultiple = 14,
    kArraySinglePrimitive = 15,
    kArraySingleObject = 16,
    kArraySingleString = 17,
};

enum BinaryArrayType : quint8 { kSingle = 0, kJagged = 1 };

// Nested inline objects recurse; a hostile stream must not exhaust the stack.
constexpr int kMaxDepth = 64;


// Bytes one element takes at least; Char and Decimal vary and take at least one.
qsizetype MinPrimitiveSize(PrimitiveType type) {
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
        default:
            return 1;
    }
}

class DepthGuard {
public:
    explicit DepthGuard(int* depth) : depth_(depth) {
        if (++*depth_ > kMaxDepth) {
            --*depth_;
            Corrupt();
        }
    }
    ~DepthGuard() { --*depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int* depth_;
};

}  // namespace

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
    Need(count);
    return count;
}

QString RecordReader::ReadLengthPrefixedString() {
    const StringObject text = ReadStringInPlace();
    return QString::fromUtf8(data_.data() + text.offset, text.size);
}

StringObject RecordReader::ReadStringInPlace() {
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
    if (length > static_cast<quint32>(std::numeric_limits<qint32>::max())) {
        Corrupt();
    }
    Need(static_cast<qsizetype>(length));
    // The view never exceeds 2 GB: the readers' caps lie far below.
    const StringObject text{static_cast<qint32>(pos_), static_cast<qint32>(length)};
    pos_ += static_cast<qsizetype>(length);
    return text;
}

PrimitiveType RecordReader::ReadPrimitiveType() {
    const quint8 raw = ReadU8();
    if (raw < 1 || raw > 16 || raw == 4) {  // 4 is unused; 17 and 18 are not values
        Corrupt();
    }
    return static_cast<PrimitiveType>(raw);
}

PrimitiveValue RecordReader::ReadPrimitive(PrimitiveType type) {
    PrimitiveValue value;
    value.type = type;
    switch (type) {
        case PrimitiveType::kBoolean:
            value.integer = ReadU8() != 0 ? 1 : 0;
            break;
        case PrimitiveType::kByte:
            value.integer = ReadU8();
            break;
        case PrimitiveType::kSByte:
            value.integer = static_cast<qint8>(ReadU8());
            break;
        case PrimitiveType::kChar: {
            const quint8 lead = ReadU8();
            int tail = 0;
            qint64 code = lead;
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
                Corrupt();
            }
            for (int i = 0; i < tail; ++i) {
                const quint8 next = ReadU8();
                if ((next & 0xC0) != 0x80) {
                    Corrupt();
                }
                code = (code << 6) | (next & 0x3F);
            }
            value.integer = code;
            break;
        }
        case PrimitiveType::kDecimal:
            ReadLengthPrefixedString();  // kept as text by the format; nothing here needs it
            break;
        case PrimitiveType::kDouble:
            value.real = ReadFixed<double>();
            break;
        case PrimitiveType::kSingle:
            value.real = ReadFixed<float>();
            break;
        case PrimitiveType::kInt16:
            value.integer = ReadFixed<qint16>();
            break;
        case PrimitiveType::kUInt16:
            value.integer = ReadFixed<quint16>();
            break;
        case PrimitiveType::kInt32:
            value.integer = ReadFixed<qint32>();
            break;
        case PrimitiveType::kUInt32:
            value.integer = ReadFixed<quint32>();
            break;
        case PrimitiveType::kInt64:
        case PrimitiveType::kTimeSpan:
        case PrimitiveType::kDateTime:
            value.integer = ReadFixed<qint64>();
            break;
        case PrimitiveType::kUInt64:
            value.integer = static_cast<qint64>(ReadFixed<quint64>());
            break;
    }
    return value;
}

void RecordReader::Register(qint32 id, Object object) {
    if (!graph_->Add(id, std::move(object))) {
        Corrupt();  // two objects with one id
    }
}

void RecordReader::ReadGraph(ObjectGraph* graph) {
    graph_ = graph;
    metas_.clear();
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
    if (graph->Find(graph->root_id) == nullptr) {
        Corrupt();
    }
    graph_ = nullptr;
}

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
            Corrupt();
    }
}

void RecordReader::ReadLibraryRecord() {
    ReadI32();  // library id
    ReadLengthPrefixedString();
}

qint32 RecordReader::ReadStringRecord() {
    const qint32 id = ReadI32();
    Register(id, ReadStringInPlace());
    return id;
}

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

qint32 RecordReader::ReadClassRecord(quint8 record_type) {
    const DepthGuard guard(&depth_);
    qint32 id = 0;
    const ClassMeta* meta = nullptr;
    if (record_type == kClassWithId) {
        id = ReadI32();
        const qint32 meta_id = ReadI32();
        meta = metas_.value(meta_id);
        if (meta == nullptr) {
            Corrupt();  // refers to a class not described before
        }
    } else {
        std::unique_ptr<ClassMeta> info = ReadClassInfo(&id);
        const bool typed = record_type == kSystemClassWithMembersAndTypes ||
                           record_type == kClassWithMembersAndTypes;
        if (typed) {
            const qsizetype count = info->member_names.size();
            Need(count);
            std::vector<BinaryType> types;
            types.reserve(static_cast<size_t>(count));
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
        }
        if (record_type == kClassWithMembers || record_type == kClassWithMembersAndTypes) {
            ReadI32();  // library id
        }
        if (metas_.contains(id)) {
            Corrupt();
        }
        meta = graph_->Keep(std::move(info));
        metas_.insert(id, meta);
    }

    // Every member takes a byte at least, so the count is checked against what is left before
    // room is made; the room is the graph's, so nested objects read meanwhile never move it.
    const qsizetype count = meta->member_names.size();
    Need(count);
    ClassObject object;
    object.meta = meta;
    Value* members = graph_->AllocateValues(count);
    for (qsizetype i = 0; i < count; ++i) {
        const MemberType* type =
            meta->member_types.empty() ? nullptr : &meta->member_types[static_cast<size_t>(i)];
        members[i] = ReadMember(type);
    }
    object.members = {members, static_cast<qint32>(count)};
    Register(id, object);
    return id;
}

Value RecordReader::ReadMember(const MemberType* type) {
    if (type != nullptr && type->type == BinaryType::kPrimitive) {
        return ReadPrimitive(type->primitive);
    }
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
                return ReferenceValue{ReadI32()};
            case kObjectNull:
                return NullValue{};
            case kObjectNullMultiple256:
            case kObjectNullMultiple: {
                if (runs == NullRuns::kRefused) {
                    Corrupt();
                }
                const qint32 count = type == kObjectNullMultiple256 ? ReadU8() : ReadI32();
                if (count < 1) {
                    Corrupt();
                }
                return NullValue{count};
            }
            default:
                return ReferenceValue{ReadObjectRecord(type)};
        }
    }
}

qint32 RecordReader::ReadArrayRecord(quint8 record_type) {
    const DepthGuard guard(&depth_);
    const qint32 id = ReadI32();
    ArrayObject array;
    MemberType element;
    if (record_type == kBinaryArray) {
        const quint8 shape = ReadU8();
        const qint32 rank = ReadI32();
        if ((shape != kSingle && shape != kJagged) || rank != 1) {
            Corrupt();  // multi-dimensional and offset arrays are not used here
        }
        array.length = ReadI32();
        const quint8 raw = ReadU8();
        if (raw > static_cast<quint8>(BinaryType::kPrimitiveArray)) {
            Corrupt();
        }
        element = ReadMemberTypeInfo(static_cast<BinaryType>(raw));
    } else {
        array.length = ReadI32();
        if (record_type == kArraySinglePrimitive) {
            element.type = BinaryType::kPrimitive;
            element.primitive = ReadPrimitiveType();
        } else {
            element.type = record_type == kArraySingleString ? BinaryType::kString : BinaryType::kObject;
        }
    }
    if (array.length < 0) {
        Corrupt();
    }
    ReadElements(element, &array);
    Register(id, array);
    return id;
}

void RecordReader::ReadElements(const MemberType& element_type, ArrayObject* array) {
    if (element_type.type == BinaryType::kPrimitive) {
        Need(static_cast<qsizetype>(array->length) * MinPrimitiveSize(element_type.primitive));
        Value* elements = graph_->AllocateValues(array->length);
        for (qint32 i = 0; i < array->length; ++i) {
            elements[i] = ReadPrimitive(element_type.primitive);
        }
        array->elements = {elements, array->length};
        return;
    }
    // A run of nulls covers many span in a few bytes, so the length alone bounds nothing; the
    // elements are gathered first, since their objects are read (and kept) in between.
    std::vector<Value> elements;
    elements.reserve(static_cast<size_t>(std::min<qsizetype>(array->length, Remaining())));
    qint32 left = array->length;
    while (left > 0) {
        Value value = ReadValueRecord(NullRuns::kAllowed);
        const qint32 span = std::holds_alternative<NullValue>(value) ? std::get<NullValue>(value).count : 1;
        if (span > left) {
            Corrupt();
        }
        left -= span;
        elements.push_back(value);
    }
    Value* kept = graph_->AllocateValues(static_cast<qsizetype>(elements.size()));
    std::copy(elements.begin(), elements.end(), kept);
    array->elements = {kept, static_cast<qint32>(elements.size())};
}

}  // namespace QNrbf
