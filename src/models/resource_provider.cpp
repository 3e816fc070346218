/*
 * Puts the bundled template projects and an audio file on disk and tells the bus which templates
 * can be opened. A request unpacks the archive from the application's resources if the folder
 * looks incomplete, reads the JSON description into records, sorts them and emits them.
 * SlThreadInit has to run first, since it connects the request signal. Failures bring no reply;
 * the success signal is simply not sent.
 */
#include "models/resource_provider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCodec>

#include <JlCompress.h>

#include <algorithm>

#include "common/log_line.h"
#include "models/model_provider.h"
#include "util/app_paths.h"

namespace zerlin {

namespace {

constexpr char kResourceProviderCategory[] = "LOG_CAT_APP";
constexpr int kCompleteEntryCount = 9;  // eight template folders and the description
constexpr QDir::Filters kEntryFilter = QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot;

// A missing or non-numeric value gives 0, and a fraction is cut off: 12.7 becomes 12.
int NumberOr0(const QJsonValue& value) { return value.isDouble() ? static_cast<int>(value.toDouble()) : 0; }

// A value that is no array gives an empty list; an element that is no string becomes an empty text
// and keeps its place.
QStringList TextList(const QJsonValue& value) {
    QStringList texts;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& element : array) {
        texts.append(element.toString());
    }
    return texts;
}

void UnpackTemplates(const QString& archive, const QString& unpacked_dir, const QString& template_dir) {
    QDir unpacked(unpacked_dir);
    // Leftovers of an earlier unpacking are removed first, so that they do not mix with the new
    // files.
    if (unpacked.exists() && !unpacked.isEmpty(kEntryFilter)) {
        unpacked.removeRecursively();
    }
    // QFile::copy does not overwrite, so an old archive has to go before the copy below, and a
    // read-only file may refuse removal until it is made writable.
    if (QFile::exists(archive)) {
        // A copy of a resource is read-only.
        QFile::setPermissions(archive, QFile::permissions(archive) | QFileDevice::WriteOwner | QFileDevice::WriteUser |
                                           QFileDevice::WriteGroup | QFileDevice::WriteOther);
        QFile::remove(archive);
    }
    QFile::copy(QStringLiteral(":/extra/template_projects_v2"), archive);
    // Extracted into the parent folder: the archive has to bring its own template_projects_v2
    // folder, where the caller looks for the result. Entry names are decoded as UTF-8.
    JlCompress::extractDir(archive, QTextCodec::codecForName("UTF-8"), template_dir);
}

}  // namespace

ResourceProvider::ResourceProvider(QObject* parent) : ModelProviderInterface(parent) {}

ResourceProvider::~ResourceProvider() = default;

void ResourceProvider::SlThreadInit() {
    // With this object as receiver, a request emitted on another thread is queued to the thread
    // the object lives in.
    connect(ModelProvider::GetInstance(), &ModelProvider::SnReqLoadTemplateWorksByResource, this,
            &ResourceProvider::SlLoadTemplateWorks);
}

void ResourceProvider::SlLoadTemplateWorks() {
    const QDir template_dir(AppPaths::TemplateProjectsDir());
    const QString archive = template_dir.filePath(QStringLiteral("template_projects_v2.zip"));
    const QString unpacked_dir = template_dir.filePath(QStringLiteral("template_projects_v2"));
    const QDir unpacked(unpacked_dir);
    // Only the number of entries is checked, not their content. Seven folders and the description
    // make 8, below 9, so the archive is unpacked anew; the same happens when the folder is full
    // but the archive itself is gone.
    const bool complete = QFile::exists(archive) && unpacked.exists() &&
                          unpacked.entryList(kEntryFilter).size() >= kCompleteEntryCount;
    if (!complete) {
        UnpackTemplates(archive, unpacked_dir, template_dir.path());
    }

    QFile description(unpacked.filePath(QStringLiteral("template_projects_v2_config.json")));
    // Without a readable description the request ends here, before the audio copy too.
    if (!description.exists() || !description.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray json = description.readAll();
    description.close();

    QList<std::shared_ptr<TemplateWorkInfo>> records;
    if (ParseTemplateConfig(json, unpacked_dir, records)) {
        // The sort is stable, so templates with equal numbers keep the order of the description.
        // One without a number counts as 0 and comes before the positive ones.
        std::stable_sort(records.begin(), records.end(),
                         [](const auto& a, const auto& b) { return a->sort < b->sort; });
        emit ModelProvider::GetInstance()->SnRepLoadTemplateWorksSuccessByResource(records);
    }
    CopyAiTagAudio();
}

// An entry without a name rejects the whole description, while one whose folder or project file is
// missing is only skipped. After false, `records` may already hold the entries read before the bad
// one, so the caller must not use it.
bool ResourceProvider::ParseTemplateConfig(const QByteArray& json, const QString& unpacked_dir,
                                           QList<std::shared_ptr<TemplateWorkInfo>>& records) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (document.isEmpty() || !document.isArray()) {
        return false;
    }
    const QJsonArray templates = document.array();
    for (const QJsonValue& element : templates) {
        const QJsonObject object = element.toObject();
        if (!object.contains(QStringLiteral("name"))) {
            return false;
        }
        const QDir folder(QDir(unpacked_dir).filePath(object.value(QStringLiteral("name")).toString()));
        if (!folder.exists()) {
            continue;
        }
        // Listed by name, so that with several project files in a folder the first by name is
        // taken.
        const QFileInfoList entries = folder.entryInfoList(kEntryFilter, QDir::Name);
        const auto project = std::find_if(entries.cbegin(), entries.cend(), [](const QFileInfo& entry) {
            return entry.fileName().endsWith(QStringLiteral(".zrlp3"), Qt::CaseSensitive);
        });
        if (project == entries.cend()) {
            continue;
        }
        auto record = std::make_shared<TemplateWorkInfo>();
        record->project_path = project->absoluteFilePath();
        record->duration = NumberOr0(object.value(QStringLiteral("duration")));
        record->sort = NumberOr0(object.value(QStringLiteral("sort")));
        record->singers = TextList(object.value(QStringLiteral("singers")));
        record->styles = TextList(object.value(QStringLiteral("styles")));
        records.append(record);
    }
    return true;
}

void ResourceProvider::CopyAiTagAudio() {
    const QString target = AppPaths::AiTagDir() + QDir::separator() + QStringLiteral("ai_tag_audio.mp3");
    // An existing file is kept as it is, so a changed resource does not replace it.
    if (QFile::exists(target)) {
        ZL_LOG_DEBUG(kResourceProviderCategory) << "ai tag exists";
        return;
    }
    // The copy does not create the target folder; if that is missing, it fails and the log shows
    // false.
    const bool copied = QFile::copy(QStringLiteral(":/extra/ai_tag_audio"), target);
    ZL_LOG_DEBUG(kResourceProviderCategory) << "copy ai tag to local: " << (copied ? "true" : "false");
}

}  // namespace zerlin
