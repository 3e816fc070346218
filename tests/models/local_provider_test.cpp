/*
 * Exercises the settings provider directly, without the bus, against ini files below the fixture's
 * data root. Tests either write a raw file before making the provider, or write through one
 * provider and read through a second one, which shows what really reached the disk. They cover
 * defaults and conversions, file permissions, use from two threads, failed writes and the rule
 * that an unchanged value does not rewrite the file.
 */
#include "models/local_provider.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <atomic>
#include <thread>

#include "models/models_test_env.h"

using zerlin::LocalProvider;

namespace {

class LocalProviderTest : public ::testing::Test {
protected:
    // Must match the place where the provider looks: the Config folder below the data root.
    QString ConfigFile(const char* name) const {
        return QDir(data_root_.path()).filePath(QStringLiteral("Config/") + QString::fromLatin1(name));
    }
    // Writes a settings file as an earlier run (or a hand edit) would have left it.
    void WriteRaw(const char* name, const QByteArray& content) {
        // The folder may not exist yet when no provider has run, and opening the file would then
        // fail.
        QDir().mkpath(QDir(data_root_.path()).filePath(QStringLiteral("Config")));
        QFile file(ConfigFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    zerlin::testing::ScopedDataRoot data_root_;
};

}  // namespace

TEST_F(LocalProviderTest, FreshDataRootAnswersDefaults) {
    LocalProvider local;
    EXPECT_EQ(local.GetSettingDouble("preferences", "preferences_bpm", 120.0), 120.0);
    EXPECT_EQ(local.GetSettingInt("app_version", "app_version_ignore_version_code", -1), -1);
    EXPECT_TRUE(local.GetSettingBool("app_setting", "app_setting_is_first_start", true));
    EXPECT_EQ(local.GetSettingString("preferences", "preferences_export_audio_fmt", QStringLiteral("WAV")),
              QStringLiteral("WAV"));
    EXPECT_TRUE(local.GetSettingStringList("singer", "singer_collect").isEmpty());
}

TEST_F(LocalProviderTest, StoredTextThatIsNotANumberReadsAsZero) {
    WriteRaw("setting.ini", "[preferences]\npreferences_beat_x=abc\npreferences_bpm=fast\n");
    LocalProvider local;
    // The default of 4 stands in for a missing key only. Here the key exists, its text fails to
    // convert, and the result is 0.
    EXPECT_EQ(local.GetSettingInt("preferences", "preferences_beat_x", 4), 0);
    EXPECT_EQ(local.GetSettingDouble("preferences", "preferences_bpm", 120.0), 0.0);
}

TEST_F(LocalProviderTest, ValuesRoundTripUnderTheirExactNames) {
    {
        // The block ends this provider before the next one is made, so the values below are read
        // back by a different object.
        LocalProvider local;
        // The spaces belong to the key and have to come back unchanged from the ini file.
        local.SetSetting("preferences", "preferences peak limiter", true);
        local.SetSetting("singer", "singer_collect", QStringList{QStringLiteral("言和"), QStringLiteral("b")});
        // The length is given because the data contains a zero byte, at which the constructor
        // would otherwise stop after one byte.
        local.SetSetting("preferences", "preferences_geometry_1_2_1_4", QByteArray("\x01\x00\xff", 3));
        local.SetSetting("account_1", "account_marovia_refresh_token", QStringLiteral("tok"));
    }
    LocalProvider reopened;
    EXPECT_TRUE(reopened.GetSettingBool("preferences", "preferences peak limiter", false));
    EXPECT_EQ(reopened.GetSettingStringList("singer", "singer_collect"),
              (QStringList{QStringLiteral("言和"), QStringLiteral("b")}));
    EXPECT_EQ(reopened.GetSettingByteArray("preferences", "preferences_geometry_1_2_1_4", {}),
              QByteArray("\x01\x00\xff", 3));
    EXPECT_EQ(reopened.GetSettingString("account_1", "account_marovia_refresh_token", {}), QStringLiteral("tok"));
}

// The settings file holds account tokens; it used to be created with the process umask
// (readable by every local user).
TEST_F(LocalProviderTest, SettingsFileIsReadableByTheUserOnly) {
    // The two masks name the bits that count here. Qt also reports the current user's own rights
    // as separate flags, so the check below masks the result before comparing it.
    constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                 QFileDevice::ReadOther | QFileDevice::WriteOther;
    {
        LocalProvider local;
        local.SetSetting("account_1", "account_marovia_access_token", QStringLiteral("secret"));
    }
    EXPECT_EQ(QFileInfo(ConfigFile("setting.ini")).permissions() & (kOwnerOnly | kOthers), kOwnerOnly);

    // Opens up the existing file to group and others, then expects a single write by a new
    // provider to take those rights away again.
    QFile::setPermissions(ConfigFile("setting.ini"), kOwnerOnly | QFileDevice::ReadOther | QFileDevice::ReadGroup);
    LocalProvider reopened;
    reopened.SetSetting("account_1", "account_marovia_access_token", QStringLiteral("secret2"));
    EXPECT_EQ(QFileInfo(ConfigFile("setting.ini")).permissions() & kOthers, QFileDevice::Permissions())
        << "a file left readable by an earlier version is tightened";
}

TEST_F(LocalProviderTest, ProjectSettingsAreOnlyRead) {
    {
        LocalProvider local;
        EXPECT_EQ(local.GetProjectSetting("C:/works/a.zrlp", "proj_setting_singer_list", QStringLiteral("none")),
                  QVariant(QStringLiteral("none")));
    }
    // Asking for a missing project setting returned the default and must not have created the
    // file.
    EXPECT_FALSE(QFileInfo::exists(ConfigFile("project_setting.ini")));

    // QSettings reads an unquoted comma as a list separator and drops the space after it, so this
    // line yields the two names "a" and "b".
    WriteRaw("project_setting.ini", "[works]\nproj_setting_singer_list=a, b\n");
    LocalProvider local;
    EXPECT_EQ(local.GetProjectSetting("works", "proj_setting_singer_list", QString()).toStringList(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// The GUI, the rendering pool and the network threads all read settings; one settings object and
// its group stack shared without a lock used to corrupt the heap within a few thousand calls.
TEST_F(LocalProviderTest, TwoThreadsReadAndWriteWithoutCrashOrWrongValue) {
    LocalProvider local;
    constexpr int kOperations = 200000;
    // With 200000 operations this makes 1000 writes per thread.
    constexpr int kWriteEvery = 200;   // each write reaches the disk, so most operations read
    std::atomic<int> wrong{0};
    // Each thread writes to its own group only, so it can demand its exact last value there: index
    // 0 is a write, which sets last_written before the first read. Other even indexes read the own
    // group, odd ones the other thread's. That value may be -1 until the first write there, and
    // may lag, but must not go back.
    auto run = [&](const char* own_group, const char* other_group) {
        int last_written = -1;
        int last_seen_other = -1;
        for (int i = 0; i < kOperations; ++i) {
            if (i % kWriteEvery == 0) {
                last_written = i;
                if (!local.SetSetting(own_group, "progress", i)) {
                    ++wrong;
                }
            } else if (i % 2 == 0) {
                if (local.GetSettingInt(own_group, "progress", -1) != last_written) {
                    ++wrong;
                }
            } else {
                // The other thread's value only ever grows.
                const int other = local.GetSettingInt(other_group, "progress", -1);
                if (other < last_seen_other) {
                    ++wrong;
                }
                last_seen_other = other;
            }
        }
    };
    std::thread first(run, "first", "second");
    std::thread second(run, "second", "first");
    // Both threads use the provider and the counter by reference, so they are joined before the
    // results are read.
    first.join();
    second.join();
    EXPECT_EQ(wrong, 0);
    // The last index that was written: 199999 / 200 is 999 in integer division, times 200 gives
    // 199800.
    const int last = (kOperations - 1) / kWriteEvery * kWriteEvery;
    QSettings on_disk(ConfigFile("setting.ini"), QSettings::IniFormat);
    EXPECT_EQ(on_disk.value(QStringLiteral("first/progress")).toInt(), last);
    EXPECT_EQ(on_disk.value(QStringLiteral("second/progress")).toInt(), last);
}

// A write that cannot reach the disk used to pass silently.
TEST_F(LocalProviderTest, AFailedWriteIsReported) {
    // A folder where the file should be: nothing can be written there, even by root.
    ASSERT_TRUE(QDir().mkpath(ConfigFile("setting.ini")));
    LocalProvider local;
    EXPECT_FALSE(local.SetSetting("preferences", "preferences_bpm", 95.5));
    // The provider must not have replaced the folder with a file to get its write through.
    EXPECT_TRUE(QFileInfo(ConfigFile("setting.ini")).isDir());
    // Memory holds the value now, the file does not: setting it again is a write that fails again.
    EXPECT_FALSE(local.SetSetting("preferences", "preferences_bpm", 95.5));
}

TEST_F(LocalProviderTest, WritingWhatTheFileAlreadyHoldsLeavesTheFileAlone) {
    struct Case {
        const char* key;
        QVariant value;
    };
    // One value per kind of storage, among them an empty string, a number too large for 32 bits,
    // non-ASCII text and raw bytes, because each must compare equal to its own form read back from
    // the file.
    const Case cases[] = {
        {"account_marovia_refresh_token", QStringLiteral("tok")},
        {"account_marovia_access_token", QString()},
        {"account_is_agree", false},
        {"account_count", 3},
        {"account_big", qlonglong{1} << 40},
        {"account_list", QStringList{QStringLiteral("言和"), QStringLiteral("b")}},
        {"account_bytes", QByteArray("\x01\xff", 2)},
    };
    {
        LocalProvider local;
        for (const Case& c : cases) {
            ASSERT_TRUE(local.SetSetting("account_1", c.key, c.value)) << c.key;
        }
    }
    const auto read_file = [this] {
        QFile file(ConfigFile("setting.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray written = read_file();
    // An hour is far more than the resolution of file times, so a rewrite is sure to change the
    // value even when it is compared in whole seconds.
    const QDateTime an_hour_ago = QDateTime::currentDateTime().addSecs(-3600);
    const auto age_file = [&] {
        QFile file(ConfigFile("setting.ini"));
        // ReadWrite keeps the content, where WriteOnly alone would truncate it. The file has to be
        // open for its time to be set.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(an_hour_ago, QFileDevice::FileModificationTime));
    };
    age_file();
    const auto modified = [this] { return QFileInfo(ConfigFile("setting.ini")).lastModified().toSecsSinceEpoch(); };

    // Read back from the file (flags and numbers come back as text), and as this run set them.
    LocalProvider local;
    // The first round compares with values loaded from the file; the second repeats the same calls
    // on the same provider.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            EXPECT_TRUE(local.SetSetting("account_1", c.key, c.value)) << c.key;
            EXPECT_EQ(modified(), an_hour_ago.toSecsSinceEpoch()) << c.key << " rewrote the file";
        }
    }
    EXPECT_EQ(read_file(), written);

    // A new value, or the same text as another type (which the file tells apart), is written.
    const Case changes[] = {
        {"account_is_agree", true},
        {"account_count", 4},
        {"account_marovia_refresh_token", QByteArray("tok")},
        {"account_marovia_access_token", QStringLiteral("new")},
    };
    for (const Case& c : changes) {
        // Set back before every change, so each write is proved by itself and not by the one
        // before it.
        age_file();
        EXPECT_TRUE(local.SetSetting("account_1", c.key, c.value)) << c.key;
        EXPECT_NE(modified(), an_hour_ago.toSecsSinceEpoch()) << c.key << " was not written";
    }
    // A new provider confirms that the changed values can be read back with their new types, the
    // byte array included.
    LocalProvider reread;
    EXPECT_TRUE(reread.GetSettingBool("account_1", "account_is_agree", false));
    EXPECT_EQ(reread.GetSettingInt("account_1", "account_count", 0), 4);
    EXPECT_EQ(reread.GetSettingString("account_1", "account_marovia_access_token", QString()), QStringLiteral("new"));
    EXPECT_EQ(reread.GetSettingByteArray("account_1", "account_marovia_refresh_token", QByteArray()), QByteArray("tok"));
}
