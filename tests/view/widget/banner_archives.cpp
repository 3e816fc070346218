/*
 * Builds zip files byte by byte, so that a header can declare a size or checksum its data does not
 * have. Zip lays out the entries, DeflatedZeros supplies a small stream that inflates to
 * gigabytes, and HostileBannerArchives combines them into three archives. PlaceBannerArchives
 * writes such archives to disk and pairs each with its real digest, so a refusal has to come from
 * the contents and not from a digest mismatch.
 */
#include "banner_archives.h"

#include <zlib.h>

#include <QFile>

#include "util/app_paths.h"

namespace zerlin::testing {

namespace {

// Zip fields are little-endian, so the low byte goes first; Put32 and Put64 build on this, and
// 0x04034b50 comes out as 50 4b 03 04.
void Put16(QByteArray& out, quint16 v) {
    out.append(static_cast<char>(v & 0xFF)).append(static_cast<char>(v >> 8));
}
void Put32(QByteArray& out, quint32 v) {
    Put16(out, static_cast<quint16>(v & 0xFFFF));
    Put16(out, static_cast<quint16>(v >> 16));
}
void Put64(QByteArray& out, quint64 v) {
    Put32(out, static_cast<quint32>(v & 0xFFFFFFFFu));
    Put32(out, static_cast<quint32>(v >> 32));
}

}  // namespace

// Each entry is written twice: its local header and data go to out, its central record to
// directory, which is appended once all entries are down. Both copies carry the same declared
// size.
QByteArray Zip(const std::vector<ZipEntry>& entries) {
    QByteArray out;
    QByteArray directory;
    for (const ZipEntry& e : entries) {
        // Must be read before the local header is appended, because the central record points at
        // that header's first byte. The first entry gets 0, the second 30 plus the first one's
        // name and data lengths.
        const quint32 offset = static_cast<quint32>(out.size());
        Put32(out, 0x04034b50);
        Put16(out, 20), Put16(out, 0), Put16(out, e.method), Put16(out, 0), Put16(out, 0x21);
        // The compressed size is the real one, so a reader can step over the data; only the
        // checksum and the uncompressed size are taken on the caller's word.
        Put32(out, e.crc), Put32(out, static_cast<quint32>(e.data.size())), Put32(out, e.declared);
        Put16(out, static_cast<quint16>(e.name.size())), Put16(out, 0);
        out.append(e.name).append(e.data);
        Put32(directory, 0x02014b50);
        // The 3 in the high byte names Unix as the maker, which makes the upper half of the
        // external attributes a file mode, here 0100644 for a regular file.
        Put16(directory, (3 << 8) | 20), Put16(directory, 20), Put16(directory, 0), Put16(directory, e.method);
        Put16(directory, 0), Put16(directory, 0x21);
        Put32(directory, e.crc), Put32(directory, static_cast<quint32>(e.data.size())), Put32(directory, e.declared);
        Put16(directory, static_cast<quint16>(e.name.size())), Put16(directory, 0), Put16(directory, 0);
        Put16(directory, 0), Put16(directory, 0), Put32(directory, 0100644u << 16), Put32(directory, offset);
        directory.append(e.name);
    }
    const quint64 directory_offset = static_cast<quint64>(out.size());
    out.append(directory);
    const quint64 count = entries.size();
    if (count > 0xFFFF) {
        // The locator written last needs the position of the zip64 record. The 44 is that record's
        // length without its first 12 bytes.
        const quint64 record = static_cast<quint64>(out.size());
        Put32(out, 0x06064b50), Put64(out, 44), Put16(out, 45), Put16(out, 45), Put32(out, 0), Put32(out, 0);
        Put64(out, count), Put64(out, count), Put64(out, static_cast<quint64>(directory.size())), Put64(out, directory_offset);
        Put32(out, 0x07064b50), Put32(out, 0), Put64(out, record), Put32(out, 1);
    }
    // The classic end record has 16 bits for the count, so 200,000 entries are stored as 0xFFFF,
    // which sends the reader to the zip64 record.
    const quint16 short_count = count > 0xFFFF ? 0xFFFF : static_cast<quint16>(count);
    Put32(out, 0x06054b50), Put16(out, 0), Put16(out, 0), Put16(out, short_count), Put16(out, short_count);
    Put32(out, static_cast<quint32>(directory.size())), Put32(out, static_cast<quint32>(directory_offset)), Put16(out, 0);
    return out;
}

// Raw deflate data of `megabytes` MiB of zeros, about a thousandth of that: one compressed MiB
// flushed to a byte boundary, repeated, then an empty final block.
QByteArray DeflatedZeros(int megabytes) {
    z_stream stream{};
    // Negative window bits give raw deflate without the zlib wrapper, the form a zip entry holds.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray zeros(1 << 20, '\0');
    QByteArray block(64 * 1024, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
    stream.avail_in = static_cast<uInt>(zeros.size());
    stream.next_out = reinterpret_cast<Bytef*>(block.data());
    stream.avail_out = static_cast<uInt>(block.size());
    // A full flush also drops the compression history, so no copy of the block refers back to data
    // before it and the copies can be joined freely.
    deflate(&stream, Z_FULL_FLUSH);
    block.resize(block.size() - static_cast<qsizetype>(stream.avail_out));
    QByteArray out;
    out.reserve(block.size() * megabytes + 16);
    for (int i = 0; i < megabytes; ++i) {
        out.append(block);
    }
    QByteArray end(16, '\0');
    stream.next_in = nullptr;
    stream.avail_in = 0;
    stream.next_out = reinterpret_cast<Bytef*>(end.data());
    stream.avail_out = static_cast<uInt>(end.size());
    deflate(&stream, Z_FINISH);
    end.resize(end.size() - static_cast<qsizetype>(stream.avail_out));
    deflateEnd(&stream);
    return out + end;
}

quint32 Crc32(const QByteArray& data) {
    return static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size())));
}

std::vector<BannerArchive> HostileBannerArchives() {
    // 4096 MiB is 4,294,967,296 bytes, one more than 32 bits can hold, so the first archive
    // declares 0xFFFFFFF0, 16 bytes short of it.
    const QByteArray four_gib = DeflatedZeros(4096);
    std::vector<ZipEntry> crowd;
    const quint32 crc = Crc32("x");
    // These entries are honest, one stored byte with its right checksum, so their number is the
    // only ground for refusal.
    for (int i = 0; i < 200000; ++i) {
        crowd.push_back({"crowd/" + QByteArray::number(i), "x", 0, 1, crc});
    }
    return {
        // Declared as what it is: refused before a byte is inflated.
        {QStringLiteral("bomb"), Zip({{"bomb/zeros.zrlp3", four_gib, 8, 0xFFFFFFF0u, 0}})},
        // Declared as a kilobyte: the copy stops one byte past that.
        {QStringLiteral("liar"), Zip({{"liar/small.zrlp3", four_gib, 8, 1000, 0}})},
        {QStringLiteral("crowd"), Zip(crowd)},
    };
}

QList<AppEventInfo> PlaceBannerArchives(const QString& folder, const std::vector<BannerArchive>& archives) {
    QList<AppEventInfo> events;
    for (const BannerArchive& archive : archives) {
        const QString path = folder + QLatin1Char('/') + archive.name + QStringLiteral(".zip");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(archive.bytes) != archive.bytes.size()) {
            return {};
        }
        // Closing flushes the file first; otherwise the digest could be taken over a part of it.
        file.close();
        AppEventInfo event;
        event.set_zrlp_name(archive.name);
        event.set_zrlp_md5(AppPaths::FileMd5ByPath(path));
        events.append(event);
    }
    return events;
}

}  // namespace zerlin::testing
