/*
 * Checks the lookup from note names to note numbers, first on the built-in table held by the
 * singleton, then on tables built from other files. The file path comes from a process-wide flag,
 * so those tests change the flag before they construct a PitchTable and restore it on leaving the
 * scope.
 */
#include "util/pitch_util.h"

#include <QFile>
#include <QTemporaryDir>
#include <gflags/gflags.h>
#include <gtest/gtest.h>

#include <string>

#include "util/singleton.h"

// The flag is defined elsewhere; this only makes it reachable here.
DECLARE_string(pitch_table_path_client);

namespace {

struct NameCase {
    const char* name;
    int expected;
};

class BuiltInPitchTableTest : public ::testing::TestWithParam<NameCase> {};

// Points the flag at another file for one test and puts it back afterwards.
class FlagPath {
public:
    // The old value is saved before the flag is overwritten, so the object has to be created ahead
    // of the table that should read the new path.
    explicit FlagPath(const QString& path) : saved_(FLAGS_pitch_table_path_client) {
        FLAGS_pitch_table_path_client = path.toStdString();
    }
    // Without this the path of one test would leak into tables built later in the same process.
    ~FlagPath() { FLAGS_pitch_table_path_client = saved_; }

private:
    std::string saved_;
};

}  // namespace

TEST_P(BuiltInPitchTableTest, LooksUpNameInBuiltInTable) {
    EXPECT_EQ(zerlin::Singleton<zerlin::PitchTable>::GetInstance()->Lookup(QString::fromUtf8(GetParam().name)),
              GetParam().expected);
}

// 0 is both the number of C-1 and the answer for an unknown name, so the result alone cannot tell
// the two apart.
INSTANTIATE_TEST_SUITE_P(
    Names, BuiltInPitchTableTest,
    ::testing::Values(NameCase{"C-1", 0}, NameCase{"B-1", 11}, NameCase{"C4", 60}, NameCase{"A4", 69},
                      NameCase{"C5", 72}, NameCase{"F#4", 66}, NameCase{"G9", 127},
                      // Only the part before the first "/" counts; sharps only, exact case.
                      NameCase{"D#4/Eb4", 63}, NameCase{"C5/", 72}, NameCase{"/C5", 0}, NameCase{"Eb4", 0},
                      NameCase{"Db4", 0}, NameCase{"c5", 0}, NameCase{"B9", 0}, NameCase{"", 0},
                      NameCase{" C5", 0}));

TEST(PitchTableTest, BuiltInTableHoldsEveryNoteNumberOnce) {
    QFile file(QStringLiteral(":/json/pitch_table"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const zerlin::PitchTable* table = zerlin::Singleton<zerlin::PitchTable>::GetInstance();
    const char* classes[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    for (int n = 0; n < 128; ++n) {
        // Octaves start at -1: 60 gives class 0 and 60 / 12 - 1 = 4, so C4, while 127 gives class
        // 7 and octave 9, so G9.
        const QString name = QString::fromLatin1(classes[n % 12]) + QString::number(n / 12 - 1);
        EXPECT_EQ(table->Lookup(name), n) << name.toStdString();
    }
}

TEST(PitchTableTest, MissingFileGivesEmptyTable) {
    const FlagPath path(QStringLiteral("/nonexistent/pitch_table.json"));
    const zerlin::PitchTable table;
    EXPECT_EQ(table.Lookup(QStringLiteral("C5")), 0);
    EXPECT_EQ(table.Lookup(QStringLiteral("G9")), 0);
}

TEST(PitchTableTest, ReadsOtherFileAndEmptiesOnMalformedReload) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("table.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"X1": 5, "C5": 9})");
    // Closing flushes the text to disk before the table opens the same path.
    file.close();

    const FlagPath flag(path);
    zerlin::PitchTable table;
    // No call to Load comes first, so the constructor must already have read the file.
    EXPECT_EQ(table.Lookup(QStringLiteral("X1")), 5);
    // The built-in table has 72 for C5, so 9 shows that the other file replaced it rather than
    // adding to it.
    EXPECT_EQ(table.Lookup(QStringLiteral("C5/B4")), 9);

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[1, 2");
    file.close();
    // A failed reload drops the old entries instead of keeping them, so X1 falls from 5 to 0.
    table.Load();
    EXPECT_EQ(table.Lookup(QStringLiteral("X1")), 0);
}
