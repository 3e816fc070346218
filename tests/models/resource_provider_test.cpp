/*
 * Drives the template provider through the signals of the shared ModelProvider and checks the
 * templates it answers, the files it unpacks and the audio tag it copies. The fixture starts the
 * provider once, then sends one request at a time and takes the return of the deleted tag file as
 * the sign that the request has run to its end. The fixture tests begin with Start() on a scoped
 * data root; the later two then change the unpacked folder between requests to see what is reused,
 * left out or refused. The last test needs no signals and calls the static ParseTemplateConfig on
 * a temporary folder.
 */
#include "models/resource_provider.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include "models/bus_test_support.h"
#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "models/template_work_info.h"
#include "util/app_paths.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/pattern_track.h"
#include "works/bean/work.h"
#include "works/project/project_file_manager.h"

using zerlin::ModelProvider;
using zerlin::ResourceProvider;
using zerlin::TemplateWorkInfo;
using TemplateList = QList<std::shared_ptr<TemplateWorkInfo>>;

namespace {

class ResourceProviderTest : public ::testing::Test {
protected:
    // GoogleTest calls this before the fixture's members are destroyed, so the providers and then
    // the bus go away while data_root_ still exists.
    void TearDown() override {
        zerlin::testing::ReleaseProviders();
        zerlin::Singleton<ModelProvider>::DestroyInstance();
    }
    ModelProvider* bus() { return ModelProvider::GetInstance(); }
    QString Unpacked() const { return QDir(zerlin::AppPaths::TemplateProjectsDir()).filePath("template_projects_v2"); }
    QString AiTag() const { return QDir(zerlin::AppPaths::AiTagDir()).filePath("ai_tag_audio.mp3"); }

    // Starts the provider and answers its first request (on a fresh root: after unpacking).
    TemplateList Start() {
        // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void. If
        // no answer comes, value_or gives an empty list, and the size check of 8 in the calling
        // test fails.
        EXPECT_TRUE(zerlin::testing::StartProvider(ModelProvider::kResourceProvider,
                                                   SIGNAL(SnReqLoadTemplateWorksByResource())));
        return Request().value_or(TemplateList());
    }

    // One request; it has run to its end once the audio tag step after the answer has run.
    std::optional<TemplateList> Request() {
        // Deleted first, so that a tag found later can only have been copied by this request. On a
        // fresh root there is nothing to delete and the result is ignored.
        QFile::remove(AiTag());
        // The spy must exist before the signal is emitted, or an answer sent straight from the
        // emit would be missed.
        zerlin::testing::AnswerSpy answers(&ModelProvider::SnRepLoadTemplateWorksSuccessByResource);
        emit bus()->SnReqLoadTemplateWorksByResource();
        if (!QTest::qWaitFor([this] { return QFileInfo::exists(AiTag()); }, 30000)) {
            ADD_FAILURE() << "the request never finished";
            return std::nullopt;
        }
        QTest::qWait(20);  // delivers an answer queued before the copy
        // A request that ends without an answer gives nullopt, which callers can tell apart from
        // an answer holding an empty list.
        if (answers.isEmpty()) return std::nullopt;
        EXPECT_EQ(answers.count(), 1);
        return answers.at(0).at(0).value<TemplateList>();
    }

    // Keeps the order of the answer, so comparing the result with a list checks the order of the
    // templates as well as which ones are present.
    static QList<int> Sorts(const TemplateList& list) {
        QList<int> sorts;
        for (const auto& t : list) sorts.append(t->sort);
        return sorts;
    }

    zerlin::testing::ScopedDataRoot data_root_;
};

TEST_F(ResourceProviderTest, FreshRootUnpacksEightLoadableTemplatesAndCopiesTheTag) {
    const TemplateList templates = Start();
    ASSERT_EQ(templates.size(), 8);
    EXPECT_EQ(Sorts(templates), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(QFileInfo::exists(AiTag()));
    // The size check rules out a tag file that was created but left empty.
    EXPECT_GT(QFileInfo(AiTag()).size(), 1000);
    EXPECT_TRUE(QFileInfo::exists(QDir(zerlin::AppPaths::TemplateProjectsDir()).filePath("template_projects_v2.zip")));

    for (const auto& t : templates) {
        SCOPED_TRACE(t->project_path.toStdString());
        const QFileInfo file(t->project_path);
        EXPECT_TRUE(file.isAbsolute());
        EXPECT_TRUE(file.isFile());
        EXPECT_TRUE(t->project_path.endsWith(".zrlp3"));
        EXPECT_EQ(t->singers.size(), 1);
        EXPECT_EQ(t->styles.size(), 1);
        EXPECT_GT(t->duration, 0);
        // Written by our own writer: it loads, and its accompaniment is found beside it.
        zerlin::WorksParseError error(0);
        const auto work = zerlin::ProjectFileManager().OpenProject(t->project_path, &error);
        // ASSERT leaves the whole test at the first project that does not load, since the lines
        // below use the work; the trace above names its path.
        ASSERT_NE(work, nullptr) << error.code();
        ASSERT_EQ(work->GetTrackCount(), 2);
        std::shared_ptr<zerlin::AudioPattern> clip;
        // Looks for the accompaniment by type and not by index, so the order of the two tracks
        // does not matter. The cast gives null for a track that holds no patterns, and such a
        // track is passed over.
        for (int i = 0; i < work->GetTrackCount(); ++i) {
            auto track = std::dynamic_pointer_cast<zerlin::PatternTrack>(work->GetTrack(i));
            if (track != nullptr && track->type() == zerlin::Track::kTypeAudio && track->GetPatternCount() > 0) {
                clip = std::dynamic_pointer_cast<zerlin::AudioPattern>(track->GetPattern(0));
            }
        }
        ASSERT_NE(clip, nullptr);
        EXPECT_TRUE(QFileInfo(clip->audio_file_path()).isFile()) << clip->audio_file_path().toStdString();
    }
    // Names are UTF-8 in the archive without its flag: the Chinese folder names come out right.
    EXPECT_TRUE(QFileInfo(QDir(Unpacked()).filePath(QStringLiteral("晨光"))).isDir());
}

TEST_F(ResourceProviderTest, CompleteFolderIsReusedAndAnIncompleteOneUnpackedAgain) {
    ASSERT_EQ(Start().size(), 8);
    const QDir unpacked(Unpacked());

    // Complete (9 or more entries): used as it is; a missing template is left out.
    ASSERT_TRUE(QDir(unpacked.filePath(QStringLiteral("小河"))).removeRecursively());
    // Takes the place of the removed folder in the entry count. Eight template folders and the
    // description file make 9; one folder less and the marker more is 9 again, so the folder still
    // counts as complete.
    QFile marker(unpacked.filePath("marker.txt"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    std::optional<TemplateList> answer = Request();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->size(), 7);
    EXPECT_FALSE(Sorts(*answer).contains(2));
    // Unpacking again would have removed the folder first, and the marker with it.
    EXPECT_TRUE(marker.exists()) << "nothing was extracted";

    // Under 9 entries: removed and unpacked again.
    ASSERT_TRUE(QFile::remove(marker.fileName()));
    answer = Request();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->size(), 8);
    EXPECT_TRUE(QDir(unpacked.filePath(QStringLiteral("小河"))).exists());
}

TEST_F(ResourceProviderTest, FaultyDescriptionOrTemplateFolder) {
    ASSERT_EQ(Start().size(), 8);
    const QDir unpacked(Unpacked());

    // A template folder without a project file is left out, the others answered.
    const QString folder = unpacked.filePath(QStringLiteral("星河"));
    // Only the project file goes and the folder stays, so the entry count is unchanged and the
    // provider does not repair the damage by unpacking again. The template lost is the one with
    // sort 5.
    for (const QString& name : QDir(folder).entryList({"*.zrlp3"}, QDir::Files)) {
        ASSERT_TRUE(QFile::remove(QDir(folder).filePath(name)));
    }
    std::optional<TemplateList> answer = Request();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(Sorts(*answer), (QList<int>{0, 1, 2, 3, 4, 6, 7}));

    // An element without "name" stops the whole answer; the tag is still copied.
    QFile description(unpacked.filePath("template_projects_v2_config.json"));
    ASSERT_TRUE(description.open(QIODevice::WriteOnly | QIODevice::Truncate));
    description.write(R"([{"name": "晨光", "sort": 0}, {"sort": 1}])");
    description.close();
    // The valid first element does not save the answer: no list is sent at all, not even a list of
    // one. Request() still returns in time because it waits for the tag and not for the answer.
    EXPECT_FALSE(Request().has_value());
}

TEST(ResourceProviderParse, DescriptionRules) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("a"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("b"));
    // Folder "a" gets two project files, created in reverse name order, and one other file; folder
    // "b" gets no project file.
    for (const char* name : {"a/z.zrlp3", "a/b.zrlp3", "a/m.mp3", "b/notes.txt"}) {
        QFile file(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct Case {
        const char* json;
        bool ok;
        // Number of records in the output list, which is checked for refused texts as well.
        int count;
    };
    // Empty text and a top-level object are refused, while an empty array is valid. In the fourth
    // case "b" has no project file and "gone" does not exist, so both are skipped without an error
    // and 1 record remains. In the last case the record for "a", added before the nameless element
    // was met, stays in the list although the result is false.
    const Case cases[] = {
        {"", false, 0},
        {"{\"name\": \"a\"}", false, 0},
        {"[]", true, 0},
        {"[{\"name\": \"a\"}, {\"name\": \"b\"}, {\"name\": \"gone\"}]", true, 1},
        {"[{\"name\": \"a\"}, {\"sort\": 3}]", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        TemplateList records;
        EXPECT_EQ(ResourceProvider::ParseTemplateConfig(c.json, dir.path(), records), c.ok);
        EXPECT_EQ(records.size(), c.count);
    }

    TemplateList records;
    ASSERT_TRUE(ResourceProvider::ParseTemplateConfig(
        R"([{"name": "a", "duration": "95", "sort": 4, "singers": ["x", 3], "styles": ["pop"]}])", dir.path(),
        records));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0]->project_path, QDir(dir.path()).filePath("a/b.zrlp3")) << "the first by name";
    EXPECT_EQ(records[0]->duration, 0) << "not a number";
    EXPECT_EQ(records[0]->sort, 4);
    // The number among the singers becomes an empty string and keeps its place; it is neither
    // dropped nor turned into "3".
    EXPECT_EQ(records[0]->singers, (QStringList{"x", ""}));
    EXPECT_EQ(records[0]->styles, QStringList{"pop"});
}

}  // namespace
