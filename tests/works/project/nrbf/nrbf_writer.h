#pragma once
// Writes .NET Remoting Binary Format records, for test fixtures of the legacy reader.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace zerlin::testing {

/// Member type of a class record: a binary type number and its extra information.
struct NrbfMember {
    QString name;
    quint8 binary_type = 0;   // 0 primitive, 1 string, 2 object, 3 system class, 4 class, ...
    quint8 primitive = 8;     // for primitive members (8 = Int32, 6 = Double, 1 = Boolean)
    QString class_name;       // for system class and class members
    qint32 library = 0;       // for class members

    static NrbfMember Int32(const QString& name) { return {name, 0, 8, {}, 0}; }
    static NrbfMember Double(const QString& name) { return {name, 0, 6, {}, 0}; }
    static NrbfMember Bool(const QString& name) { return {name, 0, 1, {}, 0}; }
    static NrbfMember String(const QString& name) { return {name, 1, 0, {}, 0}; }
    static NrbfMember Object(const QString& name) { return {name, 2, 0, {}, 0}; }
    static NrbfMember SystemClass(const QString& name, const QString& type) { return {name, 3, 0, type, 0}; }
    static NrbfMember Class(const QString& name, const QString& type, qint32 library) {
        return {name, 4, 0, type, library};
    }
};

/// Appends records and raw values in the order called; the caller keeps the structure right
/// (or wrong, on purpose).
class NrbfWriter {
public:
    // Raw values.
    NrbfWriter& Byte(quint8 value);
    NrbfWriter& Int32(qint32 value);
    NrbfWriter& Double(double value);
    NrbfWriter& Bool(bool value);
    NrbfWriter& LengthPrefixed(const QString& text);
    NrbfWriter& Raw(const QByteArray& bytes);

    // Records.
    NrbfWriter& Header(qint32 root_id);
    NrbfWriter& Library(qint32 id, const QString& name);
    /// Class info and member types; the member values follow from the caller.
    NrbfWriter& ClassWithMembersAndTypes(qint32 id, const QString& name, const QList<NrbfMember>& members,
                                         qint32 library);
    NrbfWriter& SystemClassWithMembersAndTypes(qint32 id, const QString& name, const QList<NrbfMember>& members);
    /// Class info without types; every member value is then a record.
    NrbfWriter& ClassWithMembers(qint32 id, const QString& name, const QStringList& members, qint32 library);
    NrbfWriter& ClassWithId(qint32 id, qint32 metadata_id);
    NrbfWriter& ObjectString(qint32 id, const QString& text);
    NrbfWriter& PrimitiveTyped(quint8 primitive);  // the value follows
    NrbfWriter& Reference(qint32 id);
    NrbfWriter& Null();
    NrbfWriter& NullMultiple(qint32 count);
    /// A single-dimension array of class instances; the elements follow as records.
    NrbfWriter& ClassArray(qint32 id, qint32 length, const QString& element_class, qint32 library);
    NrbfWriter& ArraySingleObject(qint32 id, qint32 length);
    NrbfWriter& ArraySinglePrimitive(qint32 id, qint32 length, quint8 primitive);  // the values follow
    NrbfWriter& MessageEnd();

    const QByteArray& bytes() const { return bytes_; }

private:
    void ClassInfo(qint32 id, const QString& name, const QStringList& members);
    void MemberTypes(const QList<NrbfMember>& members);

    QByteArray bytes_;
};

}  // namespace zerlin::testing
