// The AIGC label written into exported MP3, M4A and WAV files, read back with TagLib itself.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <csignal>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "interchange/aigc_tag_writer.h"

namespace zerlin {
namespace {

// Two adjacent raw strings that join into one line of JSON. The Chinese characters in it make a
// wrong text encoding show up when the label is read back.
const std::string kLabel =
    R"({"Label":"1","ContentProducer":"001191440300MA5H0Q4B2C10000","ProduceID":"作品-7f3a","ReservedCode1":"",)"
    R"("ContentPropagator":"001191440300MA5H0Q4B2C10000","PropagateID":"作品-7f3a","ReservedCode2":""})";
const std::string kSecondLabel = R"({"Label":"1","ProduceID":"second"})";

std::string Utf8(const QString& text) { return text.toStdString(); }
QByteArray Native(const std::string& path) { return QFile::encodeName(QString::fromStdString(path)); }

// The "AIGC" user text frames of an ID3v2 tag, each as its list of texts.
std::vector<std::vector<std::string>> AigcFrames(TagLib::ID3v2::Tag* tag) {
    std::vector<std::vector<std::string>> frames;
    if (tag == nullptr) {
        return frames;
    }
    // The TXXX list holds the user text frames of every description, so the description has to be
    // checked to leave out those that are not the label.
    for (TagLib::ID3v2::Frame* frame : tag->frameList("TXXX")) {
        auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (text != nullptr && text->description() == "AIGC") {
            std::vector<std::string> values;
            const TagLib::StringList fields = text->fieldList();
            for (unsigned i = 1; i < fields.size(); ++i) {  // field 0 is the description
                // Passing true asks TagLib for UTF-8; its default is Latin-1, which cannot hold
                // the Chinese part of the label.
                values.push_back(fields[i].to8Bit(true));
            }
            frames.push_back(values);
        }
    }
    return frames;
}

// Copies of the committed fixtures in a folder with a Chinese name, as an export would leave them.
class AudioTagFiles : public ::testing::Test {
protected:
    // The ASSERT calls end only SetUp early, yet gtest then skips the test body, so no test runs
    // on a folder that was not created.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = QDir(dir_.path()).filePath(QStringLiteral("导出测试"));
        ASSERT_TRUE(QDir().mkpath(folder_));
        mp3_ = Copy("tone.mp3", "a.mp3");
        // The upper-case suffix makes each test using this copy depend on the format being chosen
        // without regard to case.
        m4a_ = Copy("tone.m4a", "b.M4A");
        wav_ = Copy("tone.wav", "c.wav");
    }

    std::string Copy(const char* fixture, const char* name) {
        const QString to = QDir(folder_).filePath(QString::fromUtf8(name));
        EXPECT_TRUE(QFile::copy(QStringLiteral(ZERLIN_TEST_DATA_DIR "/audio_tags/") + fixture, to)) << fixture;
        // QFile::copy carries the source's permissions over, so a fixture checked out read-only
        // would give a copy that cannot be tagged.
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
        return Utf8(to);
    }

    // Gives -1 when TagLib finds no audio properties, which can never equal a fixture's length, as
    // that is expected to be above 0.
    static int LengthMs(TagLib::File& file) {
        return file.audioProperties() ? file.audioProperties()->lengthInMilliseconds() : -1;
    }
    template <typename FileType>
    static int FixtureLengthMs(const char* fixture) {
        const std::string path = std::string(ZERLIN_TEST_DATA_DIR "/audio_tags/") + fixture;
        FileType file(path.c_str());
        EXPECT_GT(LengthMs(file), 0) << fixture;
        return LengthMs(file);
    }

    QTemporaryDir dir_;
    QString folder_;
    std::string mp3_;
    std::string m4a_;
    std::string wav_;
};

TEST_F(AudioTagFiles, EachFormatCarriesTheLabelUnderAigcAndKeepsItsAudio) {
    const auto results = WriteAudioTags({mp3_, m4a_, wav_}, {{"AIGC", kLabel}});
    ASSERT_EQ(results.size(), 3u);
    for (const auto& [path, written] : results) {
        EXPECT_TRUE(written) << path;
    }

    TagLib::MPEG::File mp3(Native(mp3_).constData());
    ASSERT_TRUE(mp3.isValid());
    // The expected value is one frame holding one text, so a label split over several texts or
    // written twice fails here as well as a wrong one.
    EXPECT_EQ(AigcFrames(mp3.ID3v2Tag()), (std::vector<std::vector<std::string>>{{kLabel}}));
    EXPECT_EQ(LengthMs(mp3), FixtureLengthMs<TagLib::MPEG::File>("tone.mp3"));

    TagLib::MP4::File m4a(Native(m4a_).constData());
    ASSERT_TRUE(m4a.isValid());
    const TagLib::MP4::Item item = m4a.tag()->item("----:com.apple.iTunes:AIGC");
    ASSERT_TRUE(item.isValid());
    ASSERT_EQ(item.toStringList().size(), 1u);
    EXPECT_EQ(item.toStringList().front().to8Bit(true), kLabel);
    EXPECT_EQ(LengthMs(m4a), FixtureLengthMs<TagLib::MP4::File>("tone.m4a"));

    TagLib::RIFF::WAV::File wav(Native(wav_).constData());
    ASSERT_TRUE(wav.isValid());
    ASSERT_TRUE(wav.hasID3v2Tag());
    EXPECT_EQ(AigcFrames(wav.ID3v2Tag()), (std::vector<std::vector<std::string>>{{kLabel}}));
    EXPECT_EQ(LengthMs(wav), FixtureLengthMs<TagLib::RIFF::WAV::File>("tone.wav"));
}

// A second write behaves differently per format: MP3 ends up with two frames of one text each, M4A
// with only the newer text, and WAV with one property holding both texts, oldest first.
TEST_F(AudioTagFiles, WritingTwiceAddsAFrameToMp3ReplacesTheM4aItemAndAppendsToTheWavProperty) {
    WriteAudioTags({mp3_, m4a_, wav_}, {{"AIGC", kLabel}});
    const auto results = WriteAudioTags({mp3_, m4a_, wav_}, {{"AIGC", kSecondLabel}});
    for (const auto& [path, written] : results) {
        EXPECT_TRUE(written) << path;
    }

    TagLib::MPEG::File mp3(Native(mp3_).constData());
    EXPECT_EQ(AigcFrames(mp3.ID3v2Tag()), (std::vector<std::vector<std::string>>{{kLabel}, {kSecondLabel}}));

    TagLib::MP4::File m4a(Native(m4a_).constData());
    const TagLib::StringList values = m4a.tag()->item("----:com.apple.iTunes:AIGC").toStringList();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.front().to8Bit(true), kSecondLabel);
    // One free-form atom in the file, not a stale one beside the new.
    QFile raw(QString::fromStdString(m4a_));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // Counts the bytes of the whole file, not what TagLib parses. Neither label contains the text
    // AIGC, so the only hit is the name of the item itself.
    EXPECT_EQ(raw.readAll().count("AIGC"), 1);

    TagLib::RIFF::WAV::File wav(Native(wav_).constData());
    const TagLib::StringList wav_values = wav.properties()["AIGC"];
    ASSERT_EQ(wav_values.size(), 2u);
    EXPECT_EQ(wav_values[0].to8Bit(true), kLabel);
    EXPECT_EQ(wav_values[1].to8Bit(true), kSecondLabel);
}

QByteArray Contents(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A tagged file takes the place of the original; whoever could read the export still can.
TEST_F(AudioTagFiles, ATaggedFileKeepsItsPermissions) {
    // SetUp left the copies readable by their owner only, so the group and other read bits set
    // here are what a replaced file could lose.
    const QFile::Permissions shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    for (const std::string& path : {mp3_, m4a_, wav_}) {
        ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(path), shared));
    }
    const auto results = WriteAudioTags({mp3_, m4a_, wav_}, {{"AIGC", kLabel}});
    for (const std::string& path : {mp3_, m4a_, wav_}) {
        EXPECT_TRUE(results.at(path)) << path;
        // Qt also reports the current user's own access as separate flags; the mask keeps just the
        // owner, group and other bits so that the comparison with shared is exact.
        const QFile::Permissions kept = QFile::permissions(QString::fromStdString(path)) &
                                        (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                         QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                         QFile::ExeOther);
        EXPECT_EQ(kept, shared) << path;
    }
}

// The file-size limit makes every write past it fail, as a full disk would: each file stays
// exactly as the export left it, with no half-written copy beside it.
TEST_F(AudioTagFiles, AWriteThatFailsLeavesTheOriginalIntact) {
    const std::vector<std::string> paths{mp3_, m4a_, wav_};
    std::vector<QByteArray> before;
    for (const std::string& path : paths) {
        before.push_back(Contents(path));
        // A file above 1024 bytes cannot be rewritten in full under the limit set below. The check
        // also catches a failed read, which Contents returns as an empty array and which would
        // make the later comparison meaningless.
        ASSERT_GT(before.back().size(), 1024) << path;
    }
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    small.rlim_cur = 1024;
    // A write past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write returns an error instead, and that is the failure under test.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto results = WriteAudioTags(paths, {{"AIGC", kLabel}});
    // The limit holds for the whole process, so it is lifted before the checks, whose own output
    // may go to a file.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_FALSE(results.at(paths[i])) << paths[i];
        EXPECT_EQ(Contents(paths[i]), before[i]) << paths[i];
    }
    // Three files are the three originals. Hidden ones are listed too, so a leftover temporary
    // copy with a leading dot would raise the count.
    EXPECT_EQ(QDir(folder_).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(AudioTagFiles, OtherSuffixesAndUnreadableFilesAreReportedAsNotWritten) {
    const std::string ogg = Utf8(QDir(folder_).filePath(QStringLiteral("d.ogg")));
    // The file exists but is empty, so it is turned down for its suffix and not for being absent.
    // The path without a suffix is never created, and still has to be reported by its type.
    QFile(QString::fromStdString(ogg)).open(QIODevice::WriteOnly);
    const std::string no_suffix = Utf8(QDir(folder_).filePath(QStringLiteral("mix")));
    // Named like an export but holding no audio of that kind.
    const std::string not_m4a = Utf8(QDir(folder_).filePath(QStringLiteral("e.m4a")));
    QFile text(QString::fromStdString(not_m4a));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not audio at all");
    text.close();
    const std::string missing = Utf8(QDir(folder_).filePath(QStringLiteral("gone.mp3")));

    ::testing::internal::CaptureStderr();
    const auto results = WriteAudioTags({ogg, no_suffix, not_m4a, missing, wav_}, {{"AIGC", kLabel}});
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_NE(errors.find("Unsupported file type: ogg\n"), std::string::npos) << errors;
    // With no suffix nothing stands between the space and the line break, so this search cannot
    // match the message for ogg.
    EXPECT_NE(errors.find("Unsupported file type: \n"), std::string::npos) << errors;
    EXPECT_FALSE(results.at(ogg));
    EXPECT_FALSE(results.at(no_suffix));
    EXPECT_FALSE(results.at(not_m4a));
    EXPECT_FALSE(results.at(missing));
    EXPECT_TRUE(results.at(wav_)) << "one bad file does not stop the others";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(missing)));
}

TEST(FileSuffixLower, IsTheLowerCasedTextAfterTheLastDot) {
    // Covers a dot in a folder name ahead of the real suffix, where /out/v1.2/mix.WaV gives wav,
    // and a trailing dot, which gives an empty suffix just as no dot does.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/out/a.mp3", "mp3"},       {"/out/b.M4A", "m4a"},    {"/out/v1.2/mix.WaV", "wav"},
        {"/out/导出/歌.mp3", "mp3"}, {"/out/mix", ""},         {"/out/mix.", ""},
        {"", ""},
    };
    for (const auto& [path, suffix] : cases) {
        EXPECT_EQ(FileSuffixLower(path), suffix) << path;
    }
}

}  // namespace
}  // namespace zerlin
