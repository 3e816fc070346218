#pragma once
// Reads the records of a .NET Remoting Binary Format stream from a byte view.
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

#include "works/project/nrbf/internal/nrbf_object_graph.h"

namespace QNrbf {

/// Decodes the subset of the record format that object graphs of plain classes, strings
/// and single-dimension arrays use. Every count and length is checked against the bytes
/// left before anything is read or reserved; failures throw NrbfError. One call at a time.
class RecordReader {
public:
    explicit RecordReader(QByteArrayView data) : data_(data) {}

    /// A length-prefixed UTF-8 string (7-bit encoded length).
    QString ReadLengthPrefixedString();
    /// One whole stream: the header record through the message end.
    void ReadGraph(ObjectGraph* graph);

    qsizetype consumed() const { return pos_; }
    /// The bytes read from; the graph's strings point into them.
    QByteArrayView data() const { return data_; }

private:
    void Need(qsizetype bytes) const;
    qsizetype Remaining() const { return data_.size() - pos_; }
    quint8 ReadU8();
    qint32 ReadI32();
    qint32 ReadCount();
    template <typename T> T ReadFixed();

    Value ReadPrimitive(PrimitiveType type);
    /// The value of a Char: its code point.
    qint32 ReadChar();
    PrimitiveType ReadPrimitiveType();
    MemberType ReadMemberTypeInfo(BinaryType type);

    /// Reads the body of an object record of the given type and returns its id.
    qint32 ReadObjectRecord(quint8 record_type);
    qint32 ReadClassRecord(quint8 record_type);
    qint32 ReadArrayRecord(quint8 record_type);
    qint32 ReadStringRecord();
    void ReadLibraryRecord();
    std::unique_ptr<ClassMeta> ReadClassInfo(qint32* id);
    /// A length-prefixed string left where it is: an object of kind kString.
    Object ReadStringInPlace();

    enum class NullRuns { kAllowed, kRefused };
    Value ReadValueRecord(NullRuns runs);
    Value ReadMember(const MemberType* type);
    void ReadElements(const MemberType& element_type, Object* array);
    /// Reads the next element when it is an inline record of a fixed-size class, into the run
    /// `*run` when it continues it, else into a new run that `*run` then names; false (nothing
    /// read) for any other element.
    bool ReadRunRecord(qint32* run);
    void Register(qint32 id, const Object& object);

    QByteArrayView data_;
    qsizetype pos_ = 0;
    int depth_ = 0;
    ObjectGraph* graph_ = nullptr;
    QHash<qint32, qint32> metas_;  // class id -> index in the graph
    std::vector<Value> elements_;  // object array slots being gathered; nested arrays stack on it
};

}  // namespace QNrbf
