#include "models/local_provider.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include "util/app_paths.h"

namespace zerlin {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// "setting.ini" will hold account tokens: create it readable by the user only. The settings
// class rewrites the file through a temporary file that keeps the existing permissions.
void PrepareOwnerOnlyFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        file.open(QIODevice::WriteOnly, kOwnerOnly);
        file.close();
    }
    file.setPermissions(kOwnerOnly);
}

}  // namespace

LocalProvider::LocalProvider(QObject* parent) : ModelProviderInterface(parent) {
    const QDir config(AppPaths::ConfigDir());
    const QString settings_path = config.filePath(QStringLiteral("setting.ini"));
    PrepareOwnerOnlyFile(settings_path);
    settings_ = std::make_unique<QSettings>(settings_path, QSettings::IniFormat);
    project_settings_ =
        std::make_unique<QSettings>(config.filePath(QStringLiteral("project_setting.ini")), QSettings::IniFormat);
}

LocalProvider::~LocalProvider() {
    settings_.reset();
    project_settings_.reset();
}

void LocalProvider::SlThreadInit() {}

QVariant LocalProvider::Read(QSettings& file, const char* group, const char* key, const QVariant& default_value) {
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
    settings_->beginGroup(QString::fromUtf8(group));
    const QString name = QString::fromUtf8(key);
    const QStringList value = settings_->contains(name) ? settings_->value(name).toStringList() : QStringList();
    settings_->endGroup();
    return value;
}

QVariant LocalProvider::GetProjectSetting(const char* group, const char* key, const QVariant& default_value) {
    return Read(*project_settings_, group, key, default_value);
}

void LocalProvider::SetSetting(const char* group, const char* key, const QVariant& value) {
    settings_->beginGroup(QString::fromUtf8(group));
    settings_->setValue(QString::fromUtf8(key), value);
    settings_->endGroup();
    settings_->sync();
}

}  // namespace zerlin
