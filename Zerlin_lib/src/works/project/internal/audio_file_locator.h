#pragma once
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zerlin {

/// Where the audio clips of one work being opened are to be found. The stored path when a file
/// exists there; else, when the project's folder holds fewer than five files, the last audio file
/// in it whose content MD5 equals the stored file's base name (clips copied into a work are named
/// after their MD5, so such a file survives being moved next to the project). Otherwise the
/// stored path unchanged.
/// The folder is listed, and each of its audio files hashed, at most once per locator: a work
/// moved to another machine may miss every one of a thousand clips. Made for one open, on the
/// thread that reads the work.
class AudioFileLocator {
public:
    /// `cancelled` is asked between the chunks of a hash; once it says yes, Locate gives every
    /// missing clip its stored path back at once.
    explicit AudioFileLocator(const QString& project_path, std::function<bool()> cancelled = {});

    QString Locate(const QString& stored_path);

private:
    struct Candidate {
        QString path;
        std::optional<QString> md5;  // hashed on first need; empty when it could not be read
    };
    const QList<Candidate>& Candidates();
    QString Md5Of(const QString& path) const;

    QString folder_;
    std::function<bool()> cancelled_;
    std::optional<QList<Candidate>> candidates_;
};

/// One lookup with a locator of its own.
QString LocateAudioFile(const QString& stored_path, const QString& project_path);

}  // namespace zerlin
