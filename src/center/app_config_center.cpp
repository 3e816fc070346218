#include "center/app_config_center.h"

#include "util/app_paths.h"

namespace zerlin {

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
    dwg_ = other.dwg_;
    bit_ = other.bit_;
    sample_ = other.sample_;
    rendering_times_.store(other.rendering_times_.load());
    rendering_failed_times_.store(other.rendering_failed_times_.load());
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

void ExportAudioSetting::CountExportRendering() {
    rendering_times_.fetch_add(1);
    set_start_time(QDateTime::currentDateTime());
}

void ExportAudioSetting::ResetCounters() {
    rendering_times_.store(0);
    rendering_failed_times_.store(0);
}

QString ExportAudioSetting::ElapsedSecondsText() const {
    return QString::number(start_time().msecsTo(QDateTime::currentDateTime()) / 1000.0, 'f', 2);
}

AppConfigCenter::AppConfigCenter(QObject* parent) : QObject(parent) {
    export_setting_.set_save_path(AppPaths::StandardLocation());
    const auto option = [](const char* label, int value) { return QMap<QString, int>{{QString::fromUtf8(label), value}}; };
    const auto format = [](const char* name, const OptionList& options) {
        return QMap<QString, OptionList>{{QString::fromUtf8(name), options}};
    };
    export_formats_ = {
        format("MP3", {option("192k bps", 192000)}),
        format("AAC", {option("128k bps", 128000), option("192k bps", 192000)}),
        format("WAV", {option("16 bit", 16), option("24 bit", 24), option("32 bit", 32)}),
    };
    sample_rates_ = {option("44.100 kHz", 44100), option("48.000 kHz", 48000)};
}

QString AppConfigCenter::export_audio_format() const {
    std::lock_guard<std::mutex> lock(format_mutex_);
    return export_audio_format_;
}

void AppConfigCenter::set_export_audio_format(const QString& format) {
    std::lock_guard<std::mutex> lock(format_mutex_);
    export_audio_format_ = format;
}

}  // namespace zerlin
