#include "interchange/staged_targets.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>

namespace zerlin {

namespace {

constexpr int kNameAttempts = 64;

// Set when the library is loaded, at process start: a staged file last written before this cannot
// belong to an export of this process.
const QDateTime kProcessStart = QDateTime::currentDateTimeUtc();

QString RandomPart() {
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString part;
    for (int i = 0; i < 6; ++i) {
        part.append(letters.at(static_cast<qsizetype>(QRandomGenerator::global()->bounded(letters.size()))));
    }
    return part;
}

// A name beside `target` that nothing has yet.
QString UnusedNameBeside(const QString& target) {
    const QFileInfo info(target);
    QString name;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = info.dir().filePath(QStringLiteral("tmp_%1_%2").arg(RandomPart(), info.fileName()));
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink()) {
            break;
        }
    }
    return name;
}

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

bool IsWriteProtected(const QString& path) {
    struct stat status {};
    if (::stat(Native(path).constData(), &status) != 0) {
        return false;
    }
    return (status.st_mode & S_IWUSR) == 0 || (::access(Native(path).constData(), W_OK) != 0 && errno == EACCES);
}

bool IsStaleExportName(const QString& name) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("tmp_[A-Za-z0-9]{6}_.+\\.(wav|mp3|m4a)")));
    return pattern.match(name).hasMatch();
}

}  // namespace

int SweepStaleExportFiles(const QString& folder) {
    int removed = 0;
    const QFileInfoList entries =
        QDir(folder).entryInfoList({QStringLiteral("tmp_*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (!IsStaleExportName(entry.fileName()) || entry.isSymLink() || !entry.isFile() ||
            entry.lastModified() >= kProcessStart) {
            continue;
        }
        if (QFile::remove(entry.absoluteFilePath())) {
            ++removed;
        }
    }
    return removed;
}

StagedTargets::StagedTargets(const std::vector<QString>& targets) : targets_(targets) {
    static std::mutex mutex;
    static std::set<QString> swept;
    for (const QString& target : targets_) {
        const QString folder = QFileInfo(target).absolutePath();
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            first = swept.insert(folder).second;
        }
        if (first) {
            SweepStaleExportFiles(folder);
        }
        staged_.push_back(Native(UnusedNameBeside(target)).toStdString());
    }
}

QString StagedTargets::ProtectedTarget() const {
    for (const QString& target : targets_) {
        if (IsWriteProtected(target)) {
            return target;
        }
    }
    return {};
}

bool StagedTargets::Commit() {
    left_replaced_.clear();
    if (!ProtectedTarget().isEmpty()) {
        Discard();
        return false;
    }
    struct Move {
        QByteArray staged;
        QByteArray target;
        QByteArray kept;  // a second name of the target there before; empty when there was none
        bool done = false;
    };
    std::vector<Move> moves;
    const auto drop_kept = [&moves] {
        for (const Move& move : moves) {
            if (!move.kept.isEmpty()) {
                ::unlink(move.kept.constData());
            }
        }
    };
    // Every target there is kept under a second name first (a link, so it stays in place), so any
    // of them can be put back whatever happens to the others.
    for (size_t i = 0; i < staged_.size(); ++i) {
        Move move{QByteArray::fromStdString(staged_[i]), Native(targets_[i]), {}, false};
        const QString target = targets_[i];
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            QFile::setPermissions(QFile::decodeName(move.staged), QFile::permissions(target));
            const QString kept = UnusedNameBeside(target);
            // A file system without links gets a copy instead.
            if (::link(move.target.constData(), Native(kept).constData()) != 0 && !QFile::copy(target, kept)) {
                drop_kept();
                Discard();
                return false;
            }
            move.kept = Native(kept);
        }
        moves.push_back(std::move(move));
    }
    for (Move& move : moves) {
        if (std::rename(move.staged.constData(), move.target.constData()) == 0) {
            move.done = true;
            continue;
        }
        // Puts back what was replaced: the old file where there was one, nothing where there was none.
        for (Move& back : moves) {
            if (!back.done) {
                continue;
            }
            const bool restored = back.kept.isEmpty() ? ::unlink(back.target.constData()) == 0
                                                      : std::rename(back.kept.constData(), back.target.constData()) == 0;
            // The old file stays under its second name when it cannot go back.
            back.kept.clear();
            if (!restored) {
                left_replaced_.push_back(QFile::decodeName(back.target));
            }
        }
        drop_kept();
        Discard();
        return false;
    }
    drop_kept();
    committed_ = true;
    return true;
}

void StagedTargets::Discard() {
    if (committed_) {
        return;
    }
    for (const std::string& staged : staged_) {
        QFile::remove(QFile::decodeName(QByteArray::fromStdString(staged)));
    }
}

}  // namespace zerlin
