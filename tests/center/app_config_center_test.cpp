// The export option tables, the export setting record and the export audio format.
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>

#include "center/app_config_center.h"

namespace zerlin {
namespace {

TEST(AppConfigCenter, TablesAreFixedAndTheStartStateIsTheDefault) {
    AppConfigCenter config;
    QStringList formats;
    for (const auto& entry : config.GetExportFormats()) {
        ASSERT_EQ(entry.size(), 1);
        QStringList options;
        for (const auto& option : entry.first()) {
            ASSERT_EQ(option.size(), 1);
            options.append(QStringLiteral("%1=%2").arg(option.firstKey()).arg(option.first()));
        }
        formats.append(entry.firstKey() + ": " + options.join(", "));
    }
    EXPECT_EQ(formats, (QStringList{"MP3: 192k bps=192000", "AAC: 128k bps=128000, 192k bps=192000",
                                    "WAV: 16 bit=16, 24 bit=24, 32 bit=32"}));
    QStringList rates;
    for (const auto& option : config.GetSampleRates()) {
        rates.append(QStringLiteral("%1=%2").arg(option.firstKey()).arg(option.first()));
    }
    EXPECT_EQ(rates, (QStringList{"44.100 kHz=44100", "48.000 kHz=48000"}));

    EXPECT_EQ(config.export_audio_format(), "WAV");
    const ExportAudioSetting* setting = config.GetExportSetting();
    EXPECT_EQ(setting->save_path(), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    EXPECT_TRUE(setting->name().isEmpty());
    for (const int value : {setting->is_range(), setting->is_sub_track(), setting->is_single_track(), setting->dwg(),
                            setting->bit(), setting->sample(), setting->rendering_times(),
                            setting->rendering_failed_times()}) {
        EXPECT_EQ(value, 0);
    }
    EXPECT_TRUE(setting->start_time().isNull());
}

TEST(AppConfigCenter, CountersAndElapsedTimeOfTheExportSetting) {
    ExportAudioSetting setting;
    setting.CountExportRendering();
    setting.CountExportRendering();
    setting.CountExportFailure();
    EXPECT_EQ(setting.rendering_times(), 2);
    EXPECT_EQ(setting.rendering_failed_times(), 1);
    EXPECT_LE(qAbs(setting.start_time().msecsTo(QDateTime::currentDateTime())), 5000);

    setting.set_start_time(QDateTime::currentDateTime().addMSecs(-2500));
    const QString elapsed = setting.ElapsedSecondsText();
    EXPECT_TRUE(QRegularExpression(R"(^\d+\.\d\d$)").match(elapsed).hasMatch()) << elapsed.toStdString();
    EXPECT_GE(elapsed.toDouble(), 2.5);

    // Copying into the held record takes everything, counters and time included.
    AppConfigCenter config;
    setting.set_save_path("/music");
    setting.set_dwg(2);
    config.SetExportSetting(setting);
    EXPECT_EQ(config.GetExportSetting()->save_path(), "/music");
    EXPECT_EQ(config.GetExportSetting()->dwg(), 2);
    EXPECT_EQ(config.GetExportSetting()->rendering_times(), 2);
    EXPECT_EQ(config.GetExportSetting()->start_time(), setting.start_time());

    config.GetExportSetting()->ResetCounters();
    EXPECT_EQ(config.GetExportSetting()->rendering_times(), 0);
    EXPECT_EQ(config.GetExportSetting()->rendering_failed_times(), 0);
    EXPECT_EQ(setting.rendering_times(), 2);
}

// The rendering threads count and read the format while the GUI thread reads the counts and sets
// the format (run under ThreadSanitizer).
TEST(AppConfigCenter, CountersAndFormatAcrossThreads) {
    AppConfigCenter config;
    std::vector<std::thread> renderers;
    for (int t = 0; t < 3; ++t) {
        renderers.emplace_back([&config] {
            for (int i = 0; i < 500; ++i) {
                config.CountExportRendering();
                config.export_audio_format().size();
            }
        });
    }
    for (int i = 0; i < 500; ++i) {
        config.set_export_audio_format(i % 2 ? "MP3" : "WAV");
        config.GetExportSetting()->ElapsedSecondsText();
        config.GetExportSetting()->rendering_times();
    }
    for (auto& thread : renderers) {
        thread.join();
    }
    EXPECT_EQ(config.GetExportSetting()->rendering_times(), 1500);
    EXPECT_EQ(config.export_audio_format(), "MP3");
}

}  // namespace
}  // namespace zerlin
