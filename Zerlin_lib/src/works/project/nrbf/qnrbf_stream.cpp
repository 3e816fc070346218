/*
 * Puts the two extractions on top of the record reader. ReadAt gives each a fresh reader over the
 * bytes from the device's position, turns a thrown NrbfError into a stream status and advances the
 * device only on success.
 */
#include "works/project/nrbf/qnrbf_stream.h"

#include <QIODevice>

#include "works/project/nrbf/internal/legacy_model_mapper.h"
#include "works/project/nrbf/internal/nrbf_record_reader.h"
#include "works/project/nrbf/zl_app_model.h"

QNrbfStream::QNrbfStream(QByteArray* data, QIODevice::OpenMode mode) : QDataStream(data, mode), data_(data) {}

template <typename Read>
void QNrbfStream::ReadAt(Read read) {
    QIODevice* source = device();
    if (status() != QDataStream::Ok || source == nullptr || data_ == nullptr) {
        // An earlier failure keeps its status; only a missing device or buffer is reported here.
        if (status() == QDataStream::Ok) {
            setStatus(QDataStream::ReadCorruptData);
        }
        return;
    }
    const qint64 start = source->pos();
    // Slicing requires a start within the bytes; the very end is allowed and gives an empty view.
    if (start < 0 || start > data_->size()) {
        setStatus(QDataStream::ReadPastEnd);
        return;
    }
    QNrbf::RecordReader reader(QByteArrayView(*data_).sliced(static_cast<qsizetype>(start)));
    try {
        read(reader);
    } catch (const QNrbf::NrbfError& error) {
        setStatus(error.kind == QNrbf::NrbfError::Kind::kTruncated ? QDataStream::ReadPastEnd
                                                                  : QDataStream::ReadCorruptData);
        return;
    }
    source->seek(start + reader.consumed());
}

QNrbfStream& QNrbfStream::operator>>(QString& text) {
    text.clear();
    ReadAt([&](QNrbf::RecordReader& reader) { text = reader.ReadLengthPrefixedString(); });
    return *this;
}

QNrbfStream& QNrbfStream::operator>>(QNrbf::ZLAppModel& model) {
    ReadAt([&](QNrbf::RecordReader& reader) {
        QNrbf::ObjectGraph graph(reader.data());
        reader.ReadGraph(&graph);
        QNrbf::LegacyModelMapper(graph, reader.consumed()).Map(&model);
    });
    return *this;
}
