/*
 * Builds a binary-format stream by appending to one growing buffer. Record methods write a type
 * byte and then compose the raw writers, which return the writer so calls chain. Nothing is
 * checked or remembered between calls, so ids, library numbers and element counts agree only if
 * the caller makes them agree. Class records end after their type information; the member values
 * must be appended next, in member order.
 */
#include "works/project/nrbf/nrbf_writer.h"

#include <cstring>

namespace zerlin::testing {

NrbfWriter& NrbfWriter::Byte(quint8 value) {
    bytes_.append(static_cast<char>(value));
    return *this;
}

// Goes through unsigned so that negative values shift predictably, low byte first: 960 (0x3C0)
// becomes C0 03 00 00, and -1 becomes four FF bytes.
NrbfWriter& NrbfWriter::Int32(qint32 value) {
    for (int i = 0; i < 4; ++i) {
        Byte(static_cast<quint8>(static_cast<quint32>(value) >> (8 * i)));
    }
    return *this;
}

NrbfWriter& NrbfWriter::Double(double value) {
    char raw[8];
    std::memcpy(raw, &value, sizeof(raw));  // little-endian host, as the format
    bytes_.append(raw, sizeof(raw));
    return *this;
}

NrbfWriter& NrbfWriter::Bool(bool value) { return Byte(value ? 1 : 0); }

// The prefix counts UTF-8 bytes, not characters, seven bits at a time with the low group first;
// the top bit means more follow. A length of 300 gives AC 02. The loop body runs at least once, so
// an empty string still writes a single 0 byte.
NrbfWriter& NrbfWriter::LengthPrefixed(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    quint32 length = static_cast<quint32>(utf8.size());
    do {
        quint8 byte = length & 0x7F;
        length >>= 7;
        if (length != 0) {
            byte |= 0x80;
        }
        Byte(byte);
    } while (length != 0);
    bytes_.append(utf8);
    return *this;
}

NrbfWriter& NrbfWriter::Raw(const QByteArray& bytes) {
    bytes_.append(bytes);
    return *this;
}

// After the root id come the header id (-1) and the format version, major 1 and minor 0.
NrbfWriter& NrbfWriter::Header(qint32 root_id) { return Byte(0).Int32(root_id).Int32(-1).Int32(1).Int32(0); }

NrbfWriter& NrbfWriter::Library(qint32 id, const QString& name) { return Byte(12).Int32(id).LengthPrefixed(name); }

void NrbfWriter::ClassInfo(qint32 id, const QString& name, const QStringList& members) {
    Int32(id).LengthPrefixed(name).Int32(static_cast<qint32>(members.size()));
    for (const QString& member : members) {
        LengthPrefixed(member);
    }
}

// Two passes, because the format puts the type bytes of the whole class together before any extra
// information: an Int32 member followed by an Object member gives 00 02, then 08.
void NrbfWriter::MemberTypes(const QList<NrbfMember>& members) {
    for (const NrbfMember& member : members) {
        Byte(member.binary_type);
    }
    for (const NrbfMember& member : members) {
        switch (member.binary_type) {
            case 0:
            case 7:
                Byte(member.primitive);
                break;
            case 3:
                LengthPrefixed(member.class_name);
                break;
            case 4:
                LengthPrefixed(member.class_name).Int32(member.library);
                break;
            // Strings and plain objects need nothing more; an unknown type number also passes
            // through, which lets tests write one.
            default:
                break;
        }
    }
}

static QStringList Names(const QList<NrbfMember>& members) {
    QStringList names;
    for (const NrbfMember& member : members) {
        names.append(member.name);
    }
    return names;
}

NrbfWriter& NrbfWriter::ClassWithMembersAndTypes(qint32 id, const QString& name, const QList<NrbfMember>& members,
                                                 qint32 library) {
    Byte(5);
    ClassInfo(id, name, Names(members));
    MemberTypes(members);
    return Int32(library);
}

NrbfWriter& NrbfWriter::SystemClassWithMembersAndTypes(qint32 id, const QString& name,
                                                       const QList<NrbfMember>& members) {
    Byte(4);
    ClassInfo(id, name, Names(members));
    MemberTypes(members);
    return *this;
}

NrbfWriter& NrbfWriter::ClassWithMembers(qint32 id, const QString& name, const QStringList& members,
                                         qint32 library) {
    Byte(3);
    ClassInfo(id, name, members);
    return Int32(library);
}

NrbfWriter& NrbfWriter::ClassWithId(qint32 id, qint32 metadata_id) { return Byte(1).Int32(id).Int32(metadata_id); }

NrbfWriter& NrbfWriter::ObjectString(qint32 id, const QString& text) { return Byte(6).Int32(id).LengthPrefixed(text); }

NrbfWriter& NrbfWriter::PrimitiveTyped(quint8 primitive) { return Byte(8).Byte(primitive); }

NrbfWriter& NrbfWriter::Reference(qint32 id) { return Byte(9).Int32(id); }

NrbfWriter& NrbfWriter::Null() { return Byte(10); }

NrbfWriter& NrbfWriter::NullMultiple(qint32 count) {
    // 255 still fits the one-byte form (0D FF); 256 needs the four-byte form (0E 00 01 00 00).
    if (count < 256) {
        return Byte(13).Byte(static_cast<quint8>(count));
    }
    return Byte(14).Int32(count);
}

NrbfWriter& NrbfWriter::ClassArray(qint32 id, qint32 length, const QString& element_class, qint32 library) {
    // After the id: array kind 0 (single), rank 1, the one length, then element type 4 with its
    // class name and library.
    return Byte(7).Int32(id).Byte(0).Int32(1).Int32(length).Byte(4).LengthPrefixed(element_class).Int32(library);
}

NrbfWriter& NrbfWriter::ArraySingleObject(qint32 id, qint32 length) { return Byte(16).Int32(id).Int32(length); }

NrbfWriter& NrbfWriter::ArraySinglePrimitive(qint32 id, qint32 length, quint8 primitive) {
    return Byte(15).Int32(id).Int32(length).Byte(primitive);
}

NrbfWriter& NrbfWriter::MessageEnd() { return Byte(11); }

}  // namespace zerlin::testing
