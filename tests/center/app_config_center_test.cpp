// The export option tables, the export setting record and the export audio format.
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "center/app_config_center.h"
#include "models/model_provider.h"
#include "models/models_test_env.h"

namespace zerlin {
namespace {

// Flattens the nested tables into text so that one comparison covers labels, values and order.
// Order matters because the export setting stores positions in these tables, not labels.
TEST(AppConfigCenter, TablesAreFixedAndTheStartStateIsTheDefault) {
    AppConfigCenter config;
    QStringList formats;
    for (const auto& entry : AppConfigCenter::GetFormatTable()) {
        // Each format is a map with a single key inside a list, since a QMap alone would sort by
        // key. The size is asserted first because first() and firstKey() must not be called on an
        // empty map.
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
    for (const auto& option : AppConfigCenter::GetSampleRateTable()) {
        rates.append(QStringLiteral("%1=%2").arg(option.firstKey()).arg(option.first()));
    }
    EXPECT_EQ(rates, (QStringList{"44.100 kHz=44100", "48.000 kHz=48000"}));

    // The format name held by the config starts as WAV while the record's format_index starts at
    // 0, the MP3 row: the two start values are checked separately.
    EXPECT_EQ(config.export_audio_format(), "WAV");
    const ExportAudioSetting* setting = config.GetExportSetting();
    EXPECT_EQ(setting->save_path(), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    EXPECT_TRUE(setting->name().isEmpty());
    for (const int value : {setting->is_range(), setting->is_sub_track(), setting->format_index(), setting->quality_index(),
                            setting->sample(), setting->rendering_times(), setting->rendering_failed_times()}) {
        EXPECT_EQ(value, 0);
    }
    // Stereo: a mono default halved every export of a stereo mix without saying so.
    EXPECT_EQ(setting->is_single_track(), 1);
    // A null start time means that nothing has been rendered yet; the next test shows counting
    // fill it in.
    EXPECT_TRUE(setting->start_time().isNull());
}

TEST(AppConfigCenter, CountersAndElapsedTimeOfTheExportSetting) {
    ExportAudioSetting setting;
    setting.CountExportRendering();
    setting.CountExportRendering();
    setting.CountExportFailure();
    EXPECT_EQ(setting.rendering_times(), 2);
    EXPECT_EQ(setting.rendering_failed_times(), 1);
    // Counting a rendering also stamps the start time. The 5-second margin only allows for a slow
    // machine.
    EXPECT_LE(qAbs(setting.start_time().msecsTo(QDateTime::currentDateTime())), 5000);

    // Moving the start back 2500 ms gives a known lower bound of 2.50 s. The check has no upper
    // bound because the clock runs on between this line and the reading of the text.
    setting.set_start_time(QDateTime::currentDateTime().addMSecs(-2500));
    const QString elapsed = setting.ElapsedSecondsText();
    EXPECT_TRUE(QRegularExpression(R"(^\d+\.\d\d$)").match(elapsed).hasMatch()) << elapsed.toStdString();
    EXPECT_GE(elapsed.toDouble(), 2.5);

    // Copying into the held record takes everything, counters and time included.
    AppConfigCenter config;
    setting.set_save_path("/music");
    setting.set_format_index(2);
    config.SetExportSetting(setting);
    EXPECT_EQ(config.GetExportSetting()->save_path(), "/music");
    EXPECT_EQ(config.GetExportSetting()->format_index(), 2);
    EXPECT_EQ(config.GetExportSetting()->rendering_times(), 2);
    EXPECT_EQ(config.GetExportSetting()->start_time(), setting.start_time());

    // The held record is separate from the one passed in: resetting it leaves the count of 2 in
    // setting, as the last check shows.
    config.GetExportSetting()->ResetCounters();
    EXPECT_EQ(config.GetExportSetting()->rendering_times(), 0);
    EXPECT_EQ(config.GetExportSetting()->rendering_failed_times(), 0);
    EXPECT_EQ(setting.rendering_times(), 2);
}

// The rendering threads count and read the format while the GUI thread reads the counts and sets
// the format (run under ThreadSanitizer).
TEST(AppConfigCenter, CountersAndFormatAcrossThreads) {
    // Declared before the threads that capture it by reference, and all of them are joined before
    // it is destroyed.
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
        // The last pass is i = 499, which is odd, so the format must end as MP3.
        config.set_export_audio_format(i % 2 ? "MP3" : "WAV");
        config.GetExportSetting()->ElapsedSecondsText();
        config.GetExportSetting()->rendering_times();
    }
    for (auto& thread : renderers) {
        thread.join();
    }
    // 3 threads times 500 counts. A lost update between threads would leave the total short, so
    // the comparison is exact and is made only after the joins.
    EXPECT_EQ(config.GetExportSetting()->rendering_times(), 1500);
    EXPECT_EQ(config.export_audio_format(), "MP3");
}

// The rendering side counts while the GUI thread reads the start time, copies the record and
// resets the counters, as the export dialog does between two exports (run under ThreadSanitizer).
TEST(AppConfigCenter, CountingOnARenderingThreadWhileTheGuiReadsAndResets) {
    AppConfigCenter config;
    ExportAudioSetting* setting = config.GetExportSetting();
    std::atomic<bool> done{false};
    std::thread renderer([&] {
        for (int i = 0; i < 2000; ++i) {
            config.CountExportRendering();
        }
        done.store(true);
    });
    // Resets are spaced 50 passes apart so that most copies and reads meet counters that are in
    // the middle of growing.
    int resets = 0;
    while (!done.load()) {
        const ExportAudioSetting copy = *setting;
        // Only an upper bound can be checked here, because the count seen depends on how the
        // threads interleave with the resets.
        EXPECT_LE(copy.rendering_times(), 2000);
        setting->start_time().isValid();
        setting->ElapsedSecondsText();
        if (++resets % 50 == 0) {
            setting->ResetCounters();
        }
    }
    renderer.join();
    // Still valid whichever came last, a count or a reset: ResetCounters must leave the start time
    // alone.
    EXPECT_TRUE(setting->start_time().isValid());
    EXPECT_LE(setting->rendering_times(), 2000);
    // With the renderer joined no count can follow this reset, so zero is exact here, unlike in
    // the loop.
    setting->ResetCounters();
    EXPECT_EQ(setting->rendering_times(), 0);
}

// One stored text and what must be read from it. The order of values has to match the array built
// in the test body, since the two are compared as a whole.
struct StoredTextCase {
    // Becomes part of the test's name, so it must be unique and made of characters GoogleTest
    // accepts there, such as letters and digits.
    const char* what;
    const char* text;
    const char* save_path;
    // is_range, is_sub_track, is_single_track, dwg, bit, sample
    std::array<int, 6> values;
};

class ExportSettingFromJson : public ::testing::TestWithParam<StoredTextCase> {};

TEST_P(ExportSettingFromJson, ReadsTheChoicesAndNothingElse) {
    const StoredTextCase& c = GetParam();
    // Parsing has no error result: text that is not a JSON object gives a record with the default
    // choices.
    const ExportAudioSetting setting = ExportAudioSetting::FromJson(QString::fromUtf8(c.text));
    EXPECT_EQ(setting.save_path(), QString::fromUtf8(c.save_path));
    const std::array<int, 6> read{setting.is_range(), setting.is_sub_track(), setting.is_single_track(),
                                  setting.format_index(),      setting.quality_index(),          setting.sample()};
    EXPECT_EQ(read, c.values);
    // The stored text carries no name, counters or start time, so these must come out as in a
    // fresh record.
    EXPECT_TRUE(setting.name().isEmpty());
    EXPECT_EQ(setting.rendering_times(), 0);
    EXPECT_EQ(setting.rendering_failed_times(), 0);
    EXPECT_TRUE(setting.start_time().isNull());
}

// The cases pin the fallbacks. A missing is_single_track reads as 1, the other missing choices as
// 0. An index outside its table becomes 0 on its own: dwg 1 with bit 2 keeps format 1, but AAC has
// only two bit rates, so the quality becomes 0. With dwg 3 the format falls back to 0, where MP3's
// single bit rate leaves no room for bit 1, while sample 1 is kept.
INSTANTIATE_TEST_SUITE_P(
    StoredTexts, ExportSettingFromJson,
    ::testing::Values(
        StoredTextCase{"AllChoices",
                       R"({"bit":2,"dwg":2,"is_range":1,"is_single_track":1,"is_sub_track":1,"sample":1,)"
                       R"("save_path":"/home/me/导出"})",
                       "/home/me/导出", {1, 1, 1, 2, 2, 1}},
        StoredTextCase{"NoFolder", R"({"bit":1,"dwg":1,"is_range":1,"is_single_track":0,"is_sub_track":1,"sample":1})",
                       "", {1, 1, 0, 1, 1, 1}},  // a stored mono stays mono
        StoredTextCase{"Mp3HasOneBitRate", R"({"dwg":0,"bit":1,"save_path":"/m"})", "/m", {0, 0, 1, 0, 0, 0}},
        StoredTextCase{"NotJson", "save_path=/m dwg=2", "", {0, 0, 1, 0, 0, 0}},
        StoredTextCase{"JsonButNotAnObject", R"([1, 2, 3])", "", {0, 0, 1, 0, 0, 0}},
        StoredTextCase{"NonNumericValuesReadAsZero", R"({"dwg":"2","bit":true,"sample":null,"is_range":"1"})", "",
                       {0, 0, 1, 0, 0, 0}},
        // Mended: these used to reach the export dialog unchanged and index past its tables.
        StoredTextCase{"FormatPastTheTable", R"({"dwg":3,"bit":1,"sample":1})", "", {0, 0, 1, 0, 0, 1}},
        StoredTextCase{"BitPastItsFormatsList", R"({"dwg":1,"bit":2,"sample":2})", "", {0, 0, 1, 1, 0, 0}},
        StoredTextCase{"WavBitPastTheList", R"({"dwg":2,"bit":5})", "", {0, 0, 1, 2, 0, 0}},
        StoredTextCase{"NegativeIndexes", R"({"dwg":-1,"bit":-1,"sample":-1})", "", {0, 0, 1, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<StoredTextCase>& info) { return std::string(info.param.what); });

// Takes a record through SaveExportSetting, the settings store and FromJson, checking the stored
// text itself on the way, since its layout and key names are part of what is fixed here.
TEST(ExportSettingStoredText, IsIndentedJsonOfTheSevenChoicesWithoutTheName) {
    // Declared first so that it outlives the provider work and the config below.
    zerlin::testing::ScopedDataRoot root;
    ModelProvider* bus = ModelProvider::GetInstance();
    bus->InitLocalProvider();

    AppConfigCenter config;
    ExportAudioSetting* setting = config.GetExportSetting();
    setting->set_name(QStringLiteral("我的歌"));
    setting->set_save_path(QStringLiteral("导出"));
    // The six setters share one signature, so a member pointer can run through them. The value 1
    // differs from the default of five of them and is in range for each table: format 1 is AAC,
    // which has a quality 1, and there are two sample rates.
    for (auto set : {&ExportAudioSetting::set_is_range, &ExportAudioSetting::set_is_sub_track,
                     &ExportAudioSetting::set_is_single_track, &ExportAudioSetting::set_format_index,
                     &ExportAudioSetting::set_quality_index, &ExportAudioSetting::set_sample}) {
        (setting->*set)(1);
    }
    // Gives the record a count and a start time, so the checks at the end prove that neither is
    // stored.
    setting->CountExportRendering();
    config.SaveExportSetting();

    const QString text = bus->GetSettingString("project", "project_export_setting_1", QString());
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\n    \""))) << text.toStdString();
    QStringList keys_in_order;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Takes the first quoted word of each line, which in indented JSON is the key: for a line
        // holding "bit": 1 after four spaces, open is 4, the closing quote is at 8 and mid(5, 3)
        // gives bit. Lines with only a brace have no quote and are skipped.
        const qsizetype open = line.indexOf(QLatin1Char('"'));
        if (open >= 0) {
            keys_in_order.append(line.mid(open + 1, line.indexOf(QLatin1Char('"'), open + 1) - open - 1));
        }
    }
    // Alphabetical, the order in which QJsonObject keeps its keys.
    EXPECT_EQ(keys_in_order, (QStringList{"bit", "dwg", "is_range", "is_single_track", "is_sub_track", "sample",
                                          "save_path"}));
    EXPECT_FALSE(text.contains(QStringLiteral("我的歌")));
    // Read back through a JSON parser, so the check on the non-ASCII folder does not depend on how
    // the text escapes it.
    EXPECT_EQ(QJsonDocument::fromJson(text.toUtf8()).object().value("save_path").toString(), QStringLiteral("导出"));

    const ExportAudioSetting back = ExportAudioSetting::FromJson(text);
    EXPECT_EQ(back.save_path(), setting->save_path());
    const std::array<int, 6> choices{back.is_range(), back.is_sub_track(), back.is_single_track(),
                                     back.format_index(),      back.quality_index(),          back.sample()};
    EXPECT_EQ(choices, (std::array<int, 6>{1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(back.name().isEmpty());
    EXPECT_EQ(back.rendering_times(), 0);
    EXPECT_TRUE(back.start_time().isNull());
    // The release signal goes out before the wait for the provider threads, and both happen while
    // root still exists.
    emit bus->SnRelease();
    bus->WaitForProviderThreads();
}

}  // namespace
}  // namespace zerlin
