#pragma once
// Banner archives written by hand for the banner tests and benchmark, entry sizes declared
// truthfully or not.
#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

#include "models/network/app_update_info.h"

namespace zerlin::testing {

struct ZipEntry {
    QByteArray name;
    QByteArray data;          // as stored
    quint16 method = 0;       // 0 stored, 8 deflated
    quint32 declared = 0;     // uncompressed size in the headers
    quint32 crc = 0;
};

/// A zip archive as a writer would lay it out; past 65,535 entries with the zip64 end records.
QByteArray Zip(const std::vector<ZipEntry>& entries);

/// Raw deflate data of `megabytes` MiB of zeros, about a thousandth of that.
QByteArray DeflatedZeros(int megabytes);

/// The CRC-32 of `data`, as the headers hold it.
quint32 Crc32(const QByteArray& data);

/// An archive as the server might send it, under the project name its event gives.
struct BannerArchive {
    QString name;
    QByteArray bytes;
};

/// A bomb declared as what it is (4 GiB), one declared as a kilobyte, and a crowd of 200,000
/// entries: each must be refused.
std::vector<BannerArchive> HostileBannerArchives();

/// Writes each archive as "<name>.zip" into `folder` and returns the events naming them with
/// their true digests; an empty list when a file cannot be written.
QList<AppEventInfo> PlaceBannerArchives(const QString& folder, const std::vector<BannerArchive>& archives);

}  // namespace zerlin::testing
