#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>

#include "models/model_provider_interface.h"

class QSettings;

namespace zerlin {

/// The settings group of the editor's preferences.
inline constexpr char kPreferencesGroup[] = "preferences";

/// Provider kind 2: the settings files "setting.ini" (read and written) and
/// "project_setting.ini" (read only) in the configuration folder. Created on the GUI thread
/// without a thread of its own; its operations run on the caller's thread and may be called
/// from any thread (the GUI, the rendering pool and the network threads all read settings).
class LocalProvider final : public ModelProviderInterface {
    Q_OBJECT
public:
    explicit LocalProvider(QObject* parent = nullptr);
    ~LocalProvider() override;

    // Group and key are UTF-8. A stored value that does not convert gives the conversion's
    // result (0 for a non-numeric int or double), not the default.
    bool GetSettingBool(const char* group, const char* key, bool default_value);
    QByteArray GetSettingByteArray(const char* group, const char* key, const QByteArray& default_value);
    double GetSettingDouble(const char* group, const char* key, double default_value);
    int GetSettingInt(const char* group, const char* key, int default_value);
    QString GetSettingString(const char* group, const char* key, const QString& default_value);
    /// An empty list when the key is absent.
    QStringList GetSettingStringList(const char* group, const char* key);
    /// From "project_setting.ini", unconverted; never writes that file.
    QVariant GetProjectSetting(const char* group, const char* key, const QVariant& default_value);
    /// Written to disk before the call returns; false (and a log line) when the file could not
    /// be written.
    bool SetSetting(const char* group, const char* key, const QVariant& value);

public slots:
    void SlThreadInit() override;

private:
    QVariant Read(QSettings& file, const char* group, const char* key, const QVariant& default_value);

    // One settings object and its group stack serve every thread: each operation holds the lock
    // from entering the group to leaving it. The objects' own deferred writes take it too.
    std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<QSettings> project_settings_;
    // The last write did not reach the file: a value equal to memory must still be written.
    bool unsynced_ = false;
};

}  // namespace zerlin
