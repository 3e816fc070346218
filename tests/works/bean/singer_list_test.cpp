/*
 * Exercises the singer catalogue, the JSON parser that fills it and the image paths derived from
 * its singers. A parsed or hand-made AISinger is appended to a SingerList, which hands out the
 * same shared object, so later changes to the singer show in the list's answers. Model lookups go
 * through a chain of fallbacks that ends at the id asked for. Image URLs are cut down to a bare
 * file name while parsing, and the name is checked again when a path is built, with the default
 * avatar or an empty path as the fallback. The path tests need the environment variables set by
 * their fixture before they ask for a path.
 */
#include "works/bean/singer_list.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <atomic>
#include <optional>
#include <thread>

#include "support/data_root.h"
#include "works/bean/singer_json.h"

namespace zerlin {
namespace {

// The metadata object is attached here because some tests write through singer->metadata(). The
// other model fields stay unset, so lookups fall back to the font.
std::shared_ptr<AISinger> MakeSinger(const QString& id, const QString& font) {
    auto singer = std::make_shared<AISinger>();
    singer->set_id(id);
    singer->set_font(font);
    singer->set_metadata(std::make_shared<SingerMetadata>());
    return singer;
}

std::shared_ptr<SingingMethod> MakeMethod(const QString& id) {
    auto method = std::make_shared<SingingMethod>();
    method->set_id(id);
    return method;
}

// Malformed text gives a null document and so an empty object: a typo in a literal shows up as a
// null singer, not as a parse error.
QJsonObject Json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Keeps the "HeadImg" folder inside a temporary data root.
class SingerImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no path is asked for without a
        // temporary root.
        ASSERT_TRUE(root_.isValid());
        app_dir_var_.emplace("ZERLIN_APP_DIR", root_.filePath(QStringLiteral("app")).toUtf8());
        root_var_.emplace("ZERLIN_DATA_ROOT", root_.filePath(QStringLiteral("data")).toUtf8());
        // Cleaned once here because InsideHeadDir compares it as a plain text prefix.
        head_dir_ = QDir::cleanPath(root_.filePath(QStringLiteral("data/HeadImg")));
    }
    bool InsideHeadDir(const QString& path) const {
        // Cleaning resolves ".." before the comparison: "HeadImg/../x.png" becomes "x.png" beside
        // the folder and fails. The added slash keeps a sibling such as "HeadImg2" from matching,
        // and the folder itself does not count as inside.
        const QString cleaned = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        return cleaned.startsWith(head_dir_ + QLatin1Char('/'));
    }

    // Members are destroyed in reverse order, so both variables are restored before the directory
    // they point into is removed. Keep root_ declared first.
    QTemporaryDir root_;
    QString head_dir_;
    // Put back as found when the test ends.
    std::optional<zerlin::testing::ScopedEnvVar> app_dir_var_;
    std::optional<zerlin::testing::ScopedEnvVar> root_var_;
};

TEST(SingerList, FindsSingersByExactCaseSensitiveId) {
    SingerList list;
    list.Append(MakeSinger(QStringLiteral("Ab12"), QStringLiteral("font_ab")));
    // A null singer is refused and leaves the count at 1.
    list.Append(nullptr);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.HasSinger(QStringLiteral("Ab12")));
    EXPECT_FALSE(list.HasSinger(QStringLiteral("ab12")));
    // A mere prefix of an id does not match either; the whole id must be equal.
    EXPECT_FALSE(list.HasSinger(QStringLiteral("Ab1")));
    EXPECT_EQ(list.FindSinger(QStringLiteral("ab12")), nullptr);
    EXPECT_EQ(list.GetSingerFont(QStringLiteral("Ab12")), QStringLiteral("font_ab"));
    // An unknown id comes back unchanged as its own font, so a caller gets a usable text rather
    // than an empty one.
    EXPECT_EQ(list.GetSingerFont(QStringLiteral("ab12")), QStringLiteral("ab12"));
    // FindSinger returns the stored object itself, not a copy, so the new name is visible to the
    // next lookup.
    list.FindSinger(QStringLiteral("Ab12"))->set_name(QStringLiteral("小安"));
    EXPECT_EQ(list.GetSingerName(QStringLiteral("Ab12")), QStringLiteral("小安"));
    EXPECT_EQ(list.GetSingerName(QStringLiteral("ab12")), QStringLiteral("ab12"));
}

TEST(SingerList, ARepeatedIdIsNotAdded) {
    SingerList list;
    EXPECT_TRUE(list.Append(MakeSinger(QStringLiteral("s"), QStringLiteral("first"))));
    EXPECT_FALSE(list.Append(MakeSinger(QStringLiteral("s"), QStringLiteral("second"))));
    EXPECT_FALSE(list.Append(nullptr));
    EXPECT_TRUE(list.Append(MakeSinger(QStringLiteral("S"), QStringLiteral("other case"))));
    // The first singer under an id wins; the refused one does not replace its font. "S" and "s"
    // are different ids, which makes two entries.
    EXPECT_EQ(list.GetSingerFont(QStringLiteral("s")), QStringLiteral("first"));
    EXPECT_EQ(list.singers().size(), 2);
}

// Two catalogue loads adding the same singers at once used to list some of them twice.
TEST(SingerList, TwoThreadsAddingTheSameIdsAddEachOnce) {
    SingerList list;
    constexpr int kCount = 500;
    std::atomic<int> added{0};
    auto add_all = [&] {
        for (int i = 0; i < kCount; ++i) {
            // Both threads offer all 500 ids, so 1000 calls must give exactly 500 successes. That
            // holds only if the search for the id and the insertion are one step; with a gap
            // between them, both threads could find the id missing and both add it.
            if (list.Append(MakeSinger(QString::number(i), QStringLiteral("f")))) {
                ++added;
            }
        }
    };
    std::thread first(add_all);
    std::thread second(add_all);
    first.join();
    second.join();
    EXPECT_EQ(added, kCount);
    EXPECT_EQ(list.Count(), kCount);
}

TEST(SingerList, HasRapSingerOnlyWhenSomeSingerRaps) {
    SingerList list;
    EXPECT_FALSE(list.HasRapSinger());
    list.Append(MakeSinger(QStringLiteral("a"), QStringLiteral("fa")));
    EXPECT_FALSE(list.HasRapSinger());
    auto rapper = MakeSinger(QStringLiteral("b"), QStringLiteral("fb"));
    rapper->set_is_rap(true);
    list.Append(rapper);
    EXPECT_TRUE(list.HasRapSinger());
}

// Each request kind asks for its own model and falls back to `font`, then to the id.
TEST(SingerList, ModelLookupsFallBackToFontThenToTheId) {
    SingerList list;
    auto plain = MakeSinger(QStringLiteral("plain"), QStringLiteral("base"));
    // "base2" appears in no expected row: a lookup that skipped the singer's own model and used
    // the font would show at once.
    auto debug = MakeSinger(QStringLiteral("debug"), QStringLiteral("base2"));
    debug->set_phone_align_font(QStringLiteral("align"));
    debug->set_pitch_font(QStringLiteral("pitch"));
    debug->set_energy_font(QStringLiteral("energy"));
    debug->set_wave_font(QStringLiteral("wave"));
    list.Append(plain);
    list.Append(debug);

    struct Case {
        const char* singer;
        const char* align;
        const char* pitch;
        const char* energy;
        const char* wave;
    };
    const Case cases[] = {
        {"plain", "base", "base", "base", "base"},
        {"debug", "align", "pitch", "energy", "wave"},
        {"nobody", "nobody", "nobody", "nobody", "nobody"},
    };
    for (const Case& c : cases) {
        const QString id = QString::fromLatin1(c.singer);
        SCOPED_TRACE(c.singer);
        EXPECT_EQ(list.GetPhoneAlignFont(id), QLatin1String(c.align));
        // The empty second argument asks for no particular singing method, and neither singer has
        // any, so the choice is between the singer's pitch model and its font.
        EXPECT_EQ(list.GetPitchFont(id, QString()), QLatin1String(c.pitch));
        EXPECT_EQ(list.GetEnergyFont(id), QLatin1String(c.energy));
        EXPECT_EQ(list.GetWaveFont(id), QLatin1String(c.wave));
        // The rendering side's names answer the same.
        EXPECT_EQ(list.GetPhoneAlignModelId(id), QLatin1String(c.align));
        EXPECT_EQ(list.GetPitchModelId(id, QString()), QLatin1String(c.pitch));
        EXPECT_EQ(list.GetEnergyModelId(id), QLatin1String(c.energy));
        EXPECT_EQ(list.GetWaveModelId(id), QLatin1String(c.wave));
    }
}

TEST(SingerList, PitchModelFollowsTheSingingMethod) {
    SingerList list;
    auto singer = MakeSinger(QStringLiteral("s"), QStringLiteral("font"));
    // The order of adding matters, because the first method is the fallback when the requested one
    // is missing.
    singer->AddSingingMethod(MakeMethod(QStringLiteral("s1")));
    singer->AddSingingMethod(MakeMethod(QStringLiteral("s2")));
    list.Append(singer);
    list.Append(MakeSinger(QStringLiteral("bare"), QStringLiteral("bare_font")));

    const QString id = QStringLiteral("s");
    // The choice goes from the singer's own pitch model to the requested method, then to the first
    // method and last to the font. "s2" exists and is used, "s3" does not and gives "s1", and an
    // empty request gives "s1" too.
    EXPECT_EQ(list.GetPitchFont(id, QStringLiteral("s2")), QStringLiteral("s2"));
    EXPECT_EQ(list.GetPitchFont(id, QStringLiteral("s3")), QStringLiteral("s1"));
    EXPECT_EQ(list.GetPitchFont(id, QString()), QStringLiteral("s1"));
    // Without any methods the requested id is dropped, not passed on, and the font answers.
    EXPECT_EQ(list.GetPitchFont(QStringLiteral("bare"), QStringLiteral("s2")), QStringLiteral("bare_font"));
    // The singer's own pitch model beats its methods.
    singer->set_pitch_font(QStringLiteral("own"));
    EXPECT_EQ(list.GetPitchFont(id, QStringLiteral("s2")), QStringLiteral("own"));
}

TEST(SingerList, ProcessWideInstanceIsShared) {
    // Both calls must give one object, or a singer appended through one would not be found through
    // the other.
    EXPECT_EQ(SingerList::GetInstance(), SingerList::GetInstance());
}

// The network thread appends while the rendering thread looks singers up.
TEST(SingerList, LookupsWhileAppendingFromAnotherThread) {
    SingerList list;
    constexpr int kCount = 2000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kCount; ++i) {
            list.Append(MakeSinger(QString::number(i), QStringLiteral("f%1").arg(i)));
        }
        done = true;
    });
    // The answers depend on timing and are discarded; the loop is there to make reads overlap with
    // appends. Exact values are checked after the join, when nothing is writing any more.
    while (!done) {
        (void)list.HasSinger(QStringLiteral("0"));
        (void)list.GetWaveFont(QString::number(kCount - 1));
        (void)list.singers();
    }
    writer.join();
    EXPECT_EQ(list.Count(), kCount);
    EXPECT_EQ(list.GetWaveFont(QString::number(kCount - 1)), QStringLiteral("f%1").arg(kCount - 1));
}

TEST(SingerMetadata, JoinTags) {
    struct Case {
        QStringList tags;
        const char* expected;
    };
    // The separator is given bare and gets a space on each side, and it stands only between tags:
    // none for an empty list or a single tag.
    const Case cases[] = {
        {{}, ""},
        {{QStringLiteral("pop")}, "pop"},
        {{QStringLiteral("a"), QStringLiteral("b")}, "a | b"},
        {{QStringLiteral("甜美"), QStringLiteral("a"), QStringLiteral("b")}, "甜美 | a | b"},
    };
    for (const Case& c : cases) {
        SingerMetadata metadata;
        metadata.set_tags(c.tags);
        EXPECT_EQ(metadata.JoinTags(QStringLiteral("|")), QString::fromUtf8(c.expected));
    }
}

TEST(SingerJson, ObjectWithoutIdOrFontMakesNoSinger) {
    // Both the id and the font are required, and lacking either gives a null singer rather than a
    // partly filled one.
    EXPECT_EQ(ParseSingerJson(Json(R"({"font": "f"})")), nullptr);
    EXPECT_EQ(ParseSingerJson(Json(R"({"id": "i"})")), nullptr);
    EXPECT_EQ(ParseSingerJson(QJsonObject()), nullptr);
    EXPECT_NE(ParseSingerJson(Json(R"({"id": "i", "font": "f"})")), nullptr);
}

TEST(SingerJson, MissingMetadataGivesTheDefaults) {
    // The age has the wrong type here. It reads as 0 and does not make the parser reject the
    // singer.
    const auto singer = ParseSingerJson(Json(R"({"id": "i", "font": "f", "age": "old"})"));
    ASSERT_NE(singer, nullptr);
    // A metadata object is created even when the JSON has none, so the lines below can read it
    // without a null check.
    ASSERT_NE(singer->metadata(), nullptr);
    EXPECT_TRUE(singer->metadata()->tags().isEmpty());
    EXPECT_EQ(singer->metadata()->volume(), 0.0f);
    EXPECT_TRUE(singer->metadata()->status().isEmpty());
    EXPECT_FALSE(singer->is_rap());
    // Singing defaults to true and rap to false, so a singer without metadata counts as one that
    // sings.
    EXPECT_TRUE(singer->is_singing());
    EXPECT_FALSE(singer->is_collected());
    EXPECT_TRUE(singer->singing_methods().isEmpty());
    EXPECT_EQ(singer->age(), 0);
    EXPECT_EQ(singer->gender(), AISinger::kGenderOther);
    EXPECT_TRUE(singer->track_image_file().isEmpty());
    EXPECT_TRUE(singer->introduction().isEmpty());
}

TEST(SingerJson, ReadsEveryField) {
    const auto singer = ParseSingerJson(Json(R"({
        "id": "f532206c", "font": "zl_font", "name": "歌手", "gender": "Female", "age": 21,
        "track_image_url": "https://cdn.example/img/9f3a.png",
        "track_image_original": "https://cdn.example/img/half/77aa.jpg",
        "sample_audio_url": "https://cdn.example/a.mp3",
        "introduction": "hello", "artist_url": "https://artist", "unknown": 5,
        "metadata": {
            "rap": true, "singing": false, "tags": ["pop", 3, "rock"], "volume": -2.5,
            "status": [{"background-color": "#fff", "color": "#000", "image": "i.png", "label": "New",
                        "location": [12, 34]},
                       {"label": "Hot", "location": [12]}],
            "track-background": "https://cdn.example/bg/bb01.png",
            "track-color": {"code": "#FF8800"},
            "license": {"content": "c", "from": "fr", "label": "l", "url": "u"},
            "style": [{"id": "s1", "name": "流行"}, {"id": "s2", "name": "美声"}]
        }})"));
    ASSERT_NE(singer, nullptr);
    EXPECT_EQ(singer->id(), QStringLiteral("f532206c"));
    EXPECT_EQ(singer->font(), QStringLiteral("zl_font"));
    EXPECT_EQ(singer->name(), QStringLiteral("歌手"));
    EXPECT_EQ(singer->gender(), AISinger::kGenderFemale);
    EXPECT_EQ(singer->age(), 21);
    // Only the last part of the URL is kept, without its extension: ".../img/9f3a.png" becomes
    // "9f3a".
    EXPECT_EQ(singer->track_image_file(), QStringLiteral("9f3a"));
    EXPECT_EQ(singer->original_image_file(), QStringLiteral("77aa"));
    EXPECT_EQ(singer->sample_audio_url(), QStringLiteral("https://cdn.example/a.mp3"));
    EXPECT_EQ(singer->introduction(), QStringLiteral("hello"));
    EXPECT_EQ(singer->artist_url(), QStringLiteral("https://artist"));
    // The JSON gives no alignment model, so the field stays empty and the fallback is left to the
    // catalogue's lookups.
    EXPECT_TRUE(singer->phone_align_font().isEmpty());
    // Both flags are the opposite of their defaults, which proves that they were read.
    EXPECT_TRUE(singer->is_rap());
    EXPECT_FALSE(singer->is_singing());

    const SingerMetadata& metadata = *singer->metadata();
    // The number 3 is not a string, so it becomes an empty tag that keeps its place; the list
    // still has three entries.
    EXPECT_EQ(metadata.tags(), (QStringList{QStringLiteral("pop"), QString(), QStringLiteral("rock")}));
    EXPECT_FLOAT_EQ(metadata.volume(), -2.5f);
    ASSERT_EQ(metadata.status().size(), 2);
    EXPECT_EQ(metadata.status()[0]->background_color(), QStringLiteral("#fff"));
    EXPECT_EQ(metadata.status()[0]->label(), QStringLiteral("New"));
    EXPECT_EQ(metadata.status()[0]->location(), QPoint(12, 34));
    // One coordinate is not enough: [12] gives (0, 0), not (12, 0), and the label stays in the
    // list.
    EXPECT_EQ(metadata.status()[1]->location(), QPoint(0, 0));
    EXPECT_EQ(metadata.track_background_file(), QStringLiteral("bb01"));
    EXPECT_EQ(metadata.track_color(), QStringLiteral("#FF8800"));
    EXPECT_EQ(metadata.license_from(), QStringLiteral("fr"));
    EXPECT_EQ(metadata.license_url(), QStringLiteral("u"));
    ASSERT_EQ(singer->singing_methods().size(), 2);
    // The methods come from the metadata's "style" array in its order, which decides the fallback
    // for the pitch model.
    EXPECT_EQ(singer->singing_methods()[1]->id(), QStringLiteral("s2"));
    EXPECT_EQ(singer->singing_methods()[1]->name(), QStringLiteral("美声"));
}

TEST(SingerJson, GenderComparesExactly) {
    const std::pair<const char*, int> cases[] = {
        {R"("Male")", AISinger::kGenderMale},   {R"("Female")", AISinger::kGenderFemale},
        {R"("female")", AISinger::kGenderOther}, {R"("")", AISinger::kGenderOther},
        {"1", AISinger::kGenderOther},
    };
    for (const auto& [value, expected] : cases) {
        // Each value is inserted as raw JSON with its own quotes, so the row 1 tests a number and
        // not the string "1". Whatever is not exactly "Male" or "Female" reads as the other
        // gender.
        const QByteArray text = QByteArray(R"({"id": "i", "font": "f", "gender": )") + value + "}";
        const auto singer = ParseSingerJson(QJsonDocument::fromJson(text).object());
        ASSERT_NE(singer, nullptr) << value;
        EXPECT_EQ(singer->gender(), expected) << value;
    }
}

TEST(SingerImage, DefaultAvatarIsABuiltInImage) {
    EXPECT_EQ(SingerAvatarResource(), QStringLiteral(":/img/singer/default_normal"));
    QImage image(SingerAvatarResource());
    // A non-null image shows that the resource is linked into the test program and can be decoded.
    EXPECT_FALSE(image.isNull());
}

TEST_F(SingerImageTest, ImagePathsLieInTheHeadImgFolder) {
    SingerList list;
    list.Append(ParseSingerJson(Json(R"({"id": "s", "font": "f",
        "track_image_url": "https://cdn.example/img/9f3a.png",
        "track_image_original": "https://cdn.example/o/77aa.jpg",
        "metadata": {"track-background": "https://cdn.example/bg/bb01.png"}})")));
    list.Append(ParseSingerJson(Json(R"({"id": "bare", "font": "f"})")));

    // The stored name has no extension and the path adds ".png"; the original image therefore ends
    // in ".png" although its URL ended in ".jpg".
    EXPECT_EQ(list.GetSingerImagePath(QStringLiteral("s")), QDir(head_dir_).filePath(QStringLiteral("9f3a.png")));
    EXPECT_EQ(list.GetMetadataImagePath(QStringLiteral("s")), QDir(head_dir_).filePath(QStringLiteral("bb01.png")));
    EXPECT_EQ(list.FindSinger(QStringLiteral("s"))->GetOriginalImagePath(),
              QDir(head_dir_).filePath(QStringLiteral("77aa.png")));

    // The fallbacks differ: a singer image always has a path, the avatar if need be, while a
    // missing background gives an empty path that the caller has to check for.
    EXPECT_EQ(list.GetSingerImagePath(QStringLiteral("nobody")), SingerAvatarResource());
    EXPECT_EQ(list.GetSingerImagePath(QStringLiteral("bare")), SingerAvatarResource());
    EXPECT_TRUE(list.GetMetadataImagePath(QStringLiteral("nobody")).isEmpty());
    EXPECT_TRUE(list.GetMetadataImagePath(QStringLiteral("bare")).isEmpty());
}

TEST(SingerImage, FileNameIsOnePlainComponentOfTheUrl) {
    // The name is what follows the last slash, up to the extension. Text without a slash is kept
    // whole, extension included, unless it is refused, as the backslash row is. An empty result
    // means that there is no usable name.
    const std::pair<const char*, const char*> cases[] = {
        {"https://cdn.example/img/9f3a.png", "9f3a"},
        {"https://cdn.example/img/9f3a", "9f3a"},
        {"https://cdn.example/img/", ""},
        {"..\\..\\evil.png", ""},
        {"https://cdn.example/..%2Fevil.png", ""},
        {"no_slash.png", "no_slash.png"},
        {"", ""},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(ImageFileNameOfUrl(QString::fromUtf8(url)), QString::fromUtf8(expected)) << url;
    }
}

// Image file names come from server URLs: none may name a file outside "HeadImg".
TEST_F(SingerImageTest, HostileImageUrlsNeverLeaveTheHeadImgFolder) {
    const char* urls[] = {
        "https://cdn.example/img/",          // ends with "/": the whole URL would be the name
        "..\\..\\Windows\\evil.png",         // no "/": the whole text would be the name
        "https://cdn.example/..%2F..%2Fevil.png",
        "https://cdn.example/a/..",
        "https://cdn.example/a/...",
        "..",
        "",
        "/etc/passwd",
        "https://cdn.example/img/9f3a.png/",
    };
    for (const char* url : urls) {
        SCOPED_TRACE(url);
        // A fresh list for each URL, because all the singers share the id "s" and a repeated id
        // would be refused.
        SingerList list;
        const QString value = QString::fromUtf8(url);
        QJsonObject object = Json(R"({"id": "s", "font": "f"})");
        // The same URL goes into all three image fields, so each field's path is tried with each
        // row.
        object.insert(QStringLiteral("track_image_url"), value);
        object.insert(QStringLiteral("track_image_original"), value);
        object.insert(QStringLiteral("metadata"), QJsonObject{{QStringLiteral("track-background"), value}});
        const auto singer = ParseSingerJson(object);
        ASSERT_NE(singer, nullptr);
        list.Append(singer);
        for (const QString& path : {list.GetSingerImagePath(QStringLiteral("s")), singer->GetTrackImagePath(),
                                    singer->GetOriginalImagePath()}) {
            // Either outcome is accepted, since some rows still end in a plain name, such as
            // "passwd" from "/etc/passwd", and others leave no name at all.
            EXPECT_TRUE(path == SingerAvatarResource() || InsideHeadDir(path)) << path.toStdString();
        }
        const QString background = list.GetMetadataImagePath(QStringLiteral("s"));
        EXPECT_TRUE(background.isEmpty() || InsideHeadDir(background)) << background.toStdString();
    }
}

// A name stored directly (the debugging server's singers) is checked as well.
TEST_F(SingerImageTest, UnsafeStoredFileNamesFallBack) {
    // The setters store these names as given, so the check has to happen when the path is built.
    // "x..y" would stay inside the folder, yet it falls back too: two dots in a row are refused
    // even in the middle of a name.
    const char* names[] = {"../../evil", "a/b", "a\\b", "..", "x..y"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        auto singer = MakeSinger(QStringLiteral("s"), QStringLiteral("f"));
        singer->set_track_image_file(QString::fromUtf8(name));
        singer->set_original_image_file(QString::fromUtf8(name));
        singer->metadata()->set_track_background_file(QString::fromUtf8(name));
        SingerList list;
        list.Append(singer);
        // Here the result must be exactly the fallback; a path that merely lies inside the folder
        // would not do.
        EXPECT_EQ(list.GetSingerImagePath(QStringLiteral("s")), SingerAvatarResource());
        EXPECT_EQ(singer->GetOriginalImagePath(), SingerAvatarResource());
        EXPECT_TRUE(list.GetMetadataImagePath(QStringLiteral("s")).isEmpty());
    }
}

}  // namespace
}  // namespace zerlin
