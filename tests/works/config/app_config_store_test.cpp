/*
 * Puts a file of known content where AppConfigStore looks for its configuration and checks which
 * list Load returns. Each case gets its own data root, created before the path is asked for, so no
 * case sees the file of another.
 */
#include "works/config/app_config_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <optional>
#include <string>

#include "models/models_test_env.h"

namespace {

// Whatever the file holds, Load answers a list only for a whole, well-formed message.
TEST(AppConfigStoreTest, LoadAnswersTheRecentListOfAWellFormedFileOnly) {
    zerlin::proto::AppConfig two;
    two.set_default_quantize_value(8);
    for (const char* path : {"/w/a.zrlp3", "/w/b.zrlp3"}) {
        zerlin::proto::RecentProject* recent = two.add_recent_project_list();
        recent->set_file_path(path);
        recent->set_duration("12");
    }
    struct Case {
        const char* name;
        std::optional<std::string> content;  // nullopt: no file at all
        int expected;                         // -1: null
    };
    // An empty file is a valid message with an empty list, hence 0 and not null. The cut at 9
    // bytes falls inside the first path: the entry announces 16 bytes and 5 follow. In the last
    // case each byte has its continuation bit set, so the first tag never ends.
    const Case cases[] = {
        {"no file", std::nullopt, -1},
        {"empty file", std::string(), 0},
        {"two projects", two.SerializeAsString(), 2},
        {"cut short", two.SerializeAsString().substr(0, 9), -1},
        {"not a message", std::string("\xff\xff\xff\xff\xff", 5), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zerlin::testing::ScopedDataRoot root;
        const QString path = zerlin::AppConfigStore::FilePath();
        EXPECT_EQ(path, QDir(root.path()).filePath("Config/pellora_zerlin3.config"));
        // The QFile closes at the end of this block, which flushes the bytes before Load reads
        // them.
        if (c.content) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content->data(), static_cast<qint64>(c.content->size()));
        }
        zerlin::AppConfigStore store;
        const zerlin::AppConfigStore::RecentProjects* projects = store.Load();
        EXPECT_EQ(store.file_path(), path);
        if (c.expected < 0) {
            EXPECT_EQ(projects, nullptr);
            // The checks below dereference the list, so a null case has to stop here.
            continue;
        }
        ASSERT_NE(projects, nullptr);
        ASSERT_EQ(projects->size(), c.expected);
        if (c.expected == 2) {
            EXPECT_EQ(projects->Get(1).file_path(), "/w/b.zrlp3");
            EXPECT_EQ(projects->Get(0).duration(), "12");
        }
    }
}

}  // namespace
