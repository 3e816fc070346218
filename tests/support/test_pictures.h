#pragma once
// Pictures a test draws, kept for a person to look at: only when ZERLIN_TEST_PICTURES names a
// folder, so that a test run leaves nothing behind in whatever folder it was started from.
#include <QDir>
#include <QImage>
#include <QString>

namespace zerlin::test {

/// Saves `image` as `name` in the folder ZERLIN_TEST_PICTURES names (made when missing); does
/// nothing when it is unset.
inline void KeepTestPicture(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("ZERLIN_TEST_PICTURES");
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        return;
    }
    image.save(QDir(folder).filePath(name));
}

}  // namespace zerlin::test
