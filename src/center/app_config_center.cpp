/*
 * Holds the audio export choices with their counters, and converts the choices to and from the
 * JSON kept in the settings. The choices for format, quality and sample rate are stored as indexes
 * into the two fixed tables here, and reading a record checks each index against the same tables.
 * SaveExportSetting writes the held record out through ToJson. Counters are atomic, while the
 * start time and the export audio format each have their own mutex, since rendering threads use
 * them too.
 */
#include "center/app_config_center.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include "models/model_provider.h"
#include "util/app_paths.h"

namespace zerlin {

namespace {

// These names are the stored form: renaming one makes records already saved fall back to the
// default for that choice.
constexpr char kSavePathKey[] = "save_path";
constexpr char kIsRangeKey[] = "is_range";
constexpr char kIsSubTrackKey[] = "is_sub_track";
constexpr char kIsSingleTrackKey[] = "is_single_track";
constexpr char kDwgKey[] = "dwg";
constexpr char kBitKey[] = "bit";
constexpr char kSampleKey[] = "sample";

// A hand-edited index past the end of its table would be used as a list index by the export dialog.
int IndexInside(int index, qsizetype size) { return index >= 0 && index < size ? index : 0; }

}  // namespace

// Written out because the atomics and the mutex cannot be copied, which would delete the implicit
// copy. The members first take their default values, then the assignment fills them.
ExportAudioSetting::ExportAudioSetting(const ExportAudioSetting& other) { *this = other; }

ExportAudioSetting& ExportAudioSetting::operator=(const ExportAudioSetting& other) {
    if (this == &other) {
        return *this;
    }
    name_ = other.name_;
    save_path_ = other.save_path_;
    is_range_ = other.is_range_;
    is_sub_track_ = other.is_sub_track_;
    is_single_track_ = other.is_single_track_;
    format_index_ = other.format_index_;
    quality_index_ = other.quality_index_;
    sample_ = other.sample_;
    rendering_times_.store(other.rendering_times_.load());
    rendering_failed_times_.store(other.rendering_failed_times_.load());
    // The getter locks the other object's mutex and lets it go before the setter locks this one.
    // The two are not held together, so two objects assigned to each other from two threads cannot
    // deadlock here.
    set_start_time(other.start_time());
    return *this;
}

QDateTime ExportAudioSetting::start_time() const {
    std::lock_guard<std::mutex> lock(time_mutex_);
    return start_time_;
}

void ExportAudioSetting::set_start_time(const QDateTime& time) {
    std::lock_guard<std::mutex> lock(time_mutex_);
    start_time_ = time;
}

// Each call overwrites the start time, so ElapsedSecondsText measures from the latest rendering,
// not from the first one of the export.
void ExportAudioSetting::CountExportRendering() {
    rendering_times_.fetch_add(1);
    set_start_time(QDateTime::currentDateTime());
}

// The start time is left as it was.
void ExportAudioSetting::ResetCounters() {
    rendering_times_.store(0);
    rendering_failed_times_.store(0);
}

// A difference of 2500 ms gives "2.50". While no start time is set, msecsTo returns 0 for the
// invalid date and the text is "0.00".
QString ExportAudioSetting::ElapsedSecondsText() const {
    return QString::number(start_time().msecsTo(QDateTime::currentDateTime()) / 1000.0, 'f', 2);
}

ExportAudioSetting ExportAudioSetting::FromJson(const QString& text) {
    ExportAudioSetting setting;
    // Text that does not parse gives an empty object, so every lookup below falls to its default.
    // toInt also takes the default for a value that is not a whole number, such as true or "1".
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    setting.save_path_ = object.value(QLatin1String(kSavePathKey)).toString();
    setting.is_range_ = object.value(QLatin1String(kIsRangeKey)).toInt(0);
    setting.is_sub_track_ = object.value(QLatin1String(kIsSubTrackKey)).toInt(0);
    // Without a stored choice the export is stereo, as at the first start.
    setting.is_single_track_ = object.value(QLatin1String(kIsSingleTrackKey)).toInt(1);
    const AppConfigCenter::FormatList& formats = AppConfigCenter::GetFormatTable();
    setting.format_index_ = IndexInside(object.value(QLatin1String(kDwgKey)).toInt(0), formats.size());
    // MP3 has one bit rate only; the other formats' lists are checked the same way.
    setting.quality_index_ = setting.format_index_ == 0 ? 0
                                     : IndexInside(object.value(QLatin1String(kBitKey)).toInt(0),
                                                   formats[setting.format_index_].first().size());
    setting.sample_ =
        IndexInside(object.value(QLatin1String(kSampleKey)).toInt(0), AppConfigCenter::GetSampleRateTable().size());
    return setting;
}

QString ExportAudioSetting::ToJson() const {
    const QVariantMap map{
        {QLatin1String(kSavePathKey), save_path_},     {QLatin1String(kIsRangeKey), is_range_},
        {QLatin1String(kIsSubTrackKey), is_sub_track_}, {QLatin1String(kIsSingleTrackKey), is_single_track_},
        {QLatin1String(kDwgKey), format_index_},                {QLatin1String(kBitKey), quality_index_},
        {QLatin1String(kSampleKey), sample_},
    };
    return QString::fromUtf8(QJsonDocument::fromVariant(map).toJson(QJsonDocument::Indented));
}

// Sets only the folder; the other choices keep their member defaults, and the stored record is not
// read here.
AppConfigCenter::AppConfigCenter(QObject* parent) : QObject(parent) {
    export_setting_.set_save_path(AppPaths::StandardLocation());
}

// Built once on first use, which C++ makes thread-safe, and constant afterwards. Saved records
// hold positions in this table, so reordering it changes what they mean, and MP3 has to stay first
// because FromJson gives format 0 the quality 0.
const AppConfigCenter::FormatList& AppConfigCenter::GetFormatTable() {
    static const FormatList table = [] {
        const auto option = [](const char* label, int value) {
            return QMap<QString, int>{{QString::fromUtf8(label), value}};
        };
        const auto format = [](const char* name, const OptionList& options) {
            return QMap<QString, OptionList>{{QString::fromUtf8(name), options}};
        };
        // A list of one-entry maps keeps this order; a single QMap would sort its keys and put AAC
        // before MP3.
        return FormatList{
            format("MP3", {option("192k bps", 192000)}),
            format("AAC", {option("128k bps", 128000), option("192k bps", 192000)}),
            format("WAV", {option("16 bit", 16), option("24 bit", 24), option("32 bit", 32)}),
        };
    }();
    return table;
}

// Index 0 is 44100 and index 1 is 48000; saved records hold the index, so the order matters here
// too.
const AppConfigCenter::OptionList& AppConfigCenter::GetSampleRateTable() {
    static const OptionList table{{{QStringLiteral("44.100 kHz"), 44100}}, {{QStringLiteral("48.000 kHz"), 48000}}};
    return table;
}

void AppConfigCenter::SaveExportSetting() {
    ModelProvider::GetInstance()->SetSetting("project", "project_export_setting_1", export_setting_.ToJson());
}

// Returns a copy made under the lock; a reference would be read after the lock is gone.
QString AppConfigCenter::export_audio_format() const {
    std::lock_guard<std::mutex> lock(format_mutex_);
    return export_audio_format_;
}

// Independent of the format index in the export setting: changing one does not change the other.
void AppConfigCenter::set_export_audio_format(const QString& format) {
    std::lock_guard<std::mutex> lock(format_mutex_);
    export_audio_format_ = format;
}

}  // namespace zerlin
