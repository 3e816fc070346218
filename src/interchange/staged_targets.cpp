#include "interchange/staged_targets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "util/app_paths.h"

namespace zerlin {

namespace {

constexpr int kNameAttempts = 64;

QString RandomPart() {
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString part;
    for (int i = 0; i < 6; ++i) {
        part.append(letters.at(static_cast<qsizetype>(QRandomGenerator::global()->bounded(letters.size()))));
    }
    return part;
}

}  // namespace

StagedTargets::StagedTargets(const std::vector<QString>& targets) : targets_(targets) {
    for (const QString& target : targets_) {
        const QFileInfo info(target);
        QString staged;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            staged = info.dir().filePath(QStringLiteral("tmp_%1_%2").arg(RandomPart(), info.fileName()));
            if (!QFileInfo::exists(staged)) {
                break;
            }
        }
        staged_.push_back(QFile::encodeName(staged).toStdString());
    }
}

bool StagedTargets::Commit() {
    for (size_t i = 0; i < staged_.size(); ++i) {
        const QString staged = QFile::decodeName(QByteArray::fromStdString(staged_[i]));
        const QString& target = targets_[i];
        if (QFileInfo::exists(target)) {
            QFile::setPermissions(staged, QFile::permissions(target));
        }
        if (!AppPaths::ReplaceFile(staged, target, true)) {
            Discard();
            return false;
        }
    }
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
