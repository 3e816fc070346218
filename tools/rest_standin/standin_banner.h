#pragma once
// The home page's banner as the stand-in serves it: one picture and one small project archive,
// made at start from fixed numbers only, so every run makes the same bytes (and the editor,
// finding the archive's MD5 unchanged, fetches it once).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace zerlin::standin {

struct Banner {
    /// The name of the archive, of the folder it unpacks to and of the project file in it.
    QString project_name;
    QByteArray picture_png;  // 180 x 290, the banner's picture area
    QByteArray archive_zip;  // "<name>/<name>.zrlp3"
};

Banner MakeBanner();

/// A ZIP archive of the entries, each with one fixed time stamp; empty when it cannot be made.
QByteArray ZipArchive(const QList<QPair<QString, QByteArray>>& entries);

}  // namespace zerlin::standin
