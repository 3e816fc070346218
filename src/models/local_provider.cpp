#include "models/local_provider.h"

#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QSettings>

#include "util/app_paths.h"

namespace zerlin {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// "setting.ini" will hold account tokens: create it readable by the user only. The settings
// class rewrites the file through a temporary file that keeps the existing permissions.
bool PrepareOwnerOnlyFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly, kOwnerOnly)) {
            qWarning() << "[LOG_CAT_APP] cannot create the settings file" << path << ":" << file.errorString();
            return false;
        }
        file.close();
    }
    if (!file.setPermissions(kOwnerOnly)) {
        qWarning() << "[LOG_CAT_APP] cannot make the settings file private" << path << ":" << file.errorString();
        return false;
    }
    return true;
}

// A settings object that writes its pending changes only under the provider's lock: without this
// the deferred write it posts to itself would run on the GUI thread while another thread sets.
class LockedSettings final : public QSettings {
public:
    LockedSettings(const QString& path, std::mutex& mutex) : QSettings(path, QSettings::IniFormat), mutex_(mutex) {}

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest) {
            std::lock_guard lock(mutex_);
            return QSettings::event(event);
        }
        return QSettings::event(event);
    }

private:
    std::mutex& mutex_;
};

// True when writing `value` over `stored` leaves the file as it is. Read back from the file, a
// flag or a number is text, which the file holds in the same form that writing it again gives.
bool WritesAs(const QVariant& stored, const QVariant& value) {
    if (stored.metaType() == value.metaType()) {
        return stored == value;
    }
    switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
            return stored.typeId() == QMetaType::QString && stored.toString() == value.toString();
        default:
            return false;
    }
}

}  // namespace

LocalProvider::LocalProvider(QObject* parent) : ModelProviderInterface(parent) {
    const QDir config(AppPaths::ConfigDir());
    const QString settings_path = config.filePath(QStringLiteral("setting.ini"));
    PrepareOwnerOnlyFile(settings_path);
    settings_ = std::make_unique<LockedSettings>(settings_path, mutex_);
    project_settings_ =
        std::make_unique<LockedSettings>(config.filePath(QStringLiteral("project_setting.ini")), mutex_);
}

LocalProvider::~LocalProvider() {
    settings_.reset();
    project_settings_.reset();
}

void LocalProvider::SlThreadInit() {}

QVariant LocalProvider::Read(QSettings& file, const char* group, const char* key, const QVariant& default_value) {
    std::lock_guard lock(mutex_);
    file.beginGroup(QString::fromUtf8(group));
    QVariant value = file.value(QString::fromUtf8(key), default_value);
    file.endGroup();
    return value;
}

bool LocalProvider::GetSettingBool(const char* group, const char* key, bool default_value) {
    return Read(*settings_, group, key, default_value).toBool();
}

QByteArray LocalProvider::GetSettingByteArray(const char* group, const char* key, const QByteArray& default_value) {
    return Read(*settings_, group, key, default_value).toByteArray();
}

double LocalProvider::GetSettingDouble(const char* group, const char* key, double default_value) {
    return Read(*settings_, group, key, default_value).toDouble();
}

int LocalProvider::GetSettingInt(const char* group, const char* key, int default_value) {
    return Read(*settings_, group, key, default_value).toInt();
}

QString LocalProvider::GetSettingString(const char* group, const char* key, const QString& default_value) {
    return Read(*settings_, group, key, default_value).toString();
}

QStringList LocalProvider::GetSettingStringList(const char* group, const char* key) {
    std::lock_guard lock(mutex_);
    settings_->beginGroup(QString::fromUtf8(group));
    const QString name = QString::fromUtf8(key);
    const QStringList value = settings_->contains(name) ? settings_->value(name).toStringList() : QStringList();
    settings_->endGroup();
    return value;
}

QVariant LocalProvider::GetProjectSetting(const char* group, const char* key, const QVariant& default_value) {
    return Read(*project_settings_, group, key, default_value);
}

bool LocalProvider::SetSetting(const char* group, const char* key, const QVariant& value) {
    std::lock_guard lock(mutex_);
    settings_->beginGroup(QString::fromUtf8(group));
    const QString name = QString::fromUtf8(key);
    // Writing what the file already holds would rewrite and sync it to disk for nothing, which
    // start-up does for several keys, while readers on other threads wait for this lock.
    const bool unchanged = !unsynced_ && settings_->contains(name) && WritesAs(settings_->value(name), value);
    if (!unchanged) {
        settings_->setValue(name, value);
    }
    settings_->endGroup();
    if (unchanged) {
        return true;
    }
    settings_->sync();
    unsynced_ = settings_->status() != QSettings::NoError;
    if (unsynced_) {
        qWarning() << "[LOG_CAT_APP] cannot write setting" << group << key << "to" << settings_->fileName();
        return false;
    }
    return true;
}

}  // namespace zerlin
