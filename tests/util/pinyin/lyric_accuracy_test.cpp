// Per-syllable accuracy of the built-in dictionary on lyric words and lines written by this
// project (data/lyric_readings.tsv) and on the plain-reading cases of two other converters' public
// test suites (data/peer_cases.tsv); each file states its readings' sources.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "util/pinyin/pinyin.h"

namespace {

struct AccuracySet {
    const char* file;
    double required;
};

std::string Join(const std::vector<std::string>& syllables) {
    std::string out;
    for (const std::string& syllable : syllables) {
        out += (out.empty() ? "" : " ") + (syllable.empty() ? std::string("_") : syllable);
    }
    return out;
}

class LyricAccuracyTest : public ::testing::TestWithParam<AccuracySet> {};

// A "_" in a set stands where no reading is expected; it is not counted.
TEST_P(LyricAccuracyTest, BuiltInDictionaryReadsTheSetAtTheRequiredShareOfSyllables) {
    QFile file(QStringLiteral(ZERLIN_SOURCE_DIR "/tests/util/pinyin/data/") + QString::fromLatin1(GetParam().file));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << file.fileName().toStdString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');

    int syllables = 0;
    int right = 0;
    std::ostringstream misread;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString& line = lines[n];
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const QStringList columns = line.split('\t');
        ASSERT_EQ(columns.size(), 3) << "line " << n + 1;
        std::vector<std::string> expected;
        for (const QString& syllable : columns[1].split(' ', Qt::SkipEmptyParts)) {
            expected.push_back(syllable.toStdString());
        }
        // A line whose readings do not pair up with its characters is a fault in the set itself.
        ASSERT_EQ(expected.size(), columns[0].toUcs4().size()) << "line " << n + 1;
        ASSERT_FALSE(columns[2].isEmpty()) << "line " << n + 1 << " names no source";

        const std::vector<std::string> got = zerlin::Pinyin::TextToPinyin(columns[0]);
        ASSERT_EQ(got.size(), expected.size()) << "line " << n + 1;
        int line_syllables = 0;
        int line_right = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (expected[i] == "_") {
                continue;
            }
            ++line_syllables;
            line_right += got[i] == expected[i] ? 1 : 0;
        }
        syllables += line_syllables;
        right += line_right;
        if (line_right != line_syllables) {
            misread << "  " << columns[0].toStdString() << ": " << Join(got) << " (expected " << Join(expected)
                    << ")\n";
        }
    }
    ASSERT_GT(syllables, 0);
    const double accuracy = static_cast<double>(right) / syllables;
    std::cout << GetParam().file << ": " << right << " of " << syllables << " syllables right ("
              << 100.0 * accuracy << " %)\n"
              << misread.str();
    ::testing::Test::RecordProperty("syllable_accuracy_percent", std::to_string(100.0 * accuracy));
    EXPECT_GE(accuracy, GetParam().required) << misread.str();
}

INSTANTIATE_TEST_SUITE_P(Sets, LyricAccuracyTest,
                         ::testing::Values(AccuracySet{"lyric_readings.tsv", 0.99}, AccuracySet{"peer_cases.tsv", 0.977}),
                         [](const auto& info) {
                             return std::string(info.param.file).substr(0, std::string(info.param.file).find('.'));
                         });

}  // namespace
