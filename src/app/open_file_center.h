#pragma once
#include <QFile>
#include <QObject>
#include <QString>

#include "util/singleton.h"

namespace zerlin {

/// The mailbox through which a second start hands its file to the running instance: one UTF-8
/// path in "log_file/temp_open_file". The writer is the second process, the reader the running
/// one's poll on the GUI thread.
class OpenFileCenter final : public QObject {
    Q_OBJECT
public:
    explicit OpenFileCenter(QObject* parent = nullptr);
    ~OpenFileCenter() override;

    static OpenFileCenter* GetInstance() { return Singleton<OpenFileCenter>::GetInstance(); }

    bool FileExists();
    /// The whole content decoded from UTF-8; empty when nothing could be read.
    QString ReadFilePath();
    void DeleteFile();
    /// Replaces the content in one rename, so the reader never sees a half-written path.
    /// False when the mailbox could not be written.
    bool WriteFilePath(const QString& path);

    QString FileName() const { return file_.fileName(); }

private:
    QFile file_;
};

}  // namespace zerlin
