// Per-syllable accuracy of the built-in dictionary on lyric words and lines written by this
// project (data/lyric_readings.tsv; the readings' sources are stated in that file).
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

constexpr double kRequiredAccuracy = 0.99;

std::string Join(const std::vector<std::string>& syllables) {
    std::string out;
    for (const std::string& syllable : syllables) {
        out += (out.empty() ? "" : " ") + (syllable.empty() ? std::string("_") : syllable);
    }
    return out;
}

TEST(LyricAccuracyTest, BuiltInDictionaryReadsTheLyricSetAtLeast99PercentOfSyllablesRight) {
    QFile file(QStringLiteral(ZERLIN_SOURCE_DIR "/tests/util/pinyin/data/lyric_readings.tsv"));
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
        syllables += static_cast<int>(expected.size());
        int line_right = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            line_right += got[i] == expected[i] ? 1 : 0;
        }
        right += line_right;
        if (line_right != static_cast<int>(expected.size())) {
            misread << "  " << columns[0].toStdString() << ": " << Join(got) << " (expected " << Join(expected)
                    << ")\n";
        }
    }
    ASSERT_GT(syllables, 0);
    const double accuracy = static_cast<double>(right) / syllables;
    std::cout << "Lyric set: " << right << " of " << syllables << " syllables right ("
              << 100.0 * accuracy << " %)\n"
              << misread.str();
    ::testing::Test::RecordProperty("syllable_accuracy_percent", std::to_string(100.0 * accuracy));
    EXPECT_GE(accuracy, kRequiredAccuracy) << misread.str();
}

}  // namespace
