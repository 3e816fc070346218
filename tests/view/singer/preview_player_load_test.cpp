// The editor does not load Qt Multimedia until a side panel makes its preview player. This
// program links the editor's library only, as the editor does.
#include "view/singer/preview_player.h"

#include <gtest/gtest.h>
#include <link.h>

#include <QSignalSpy>
#include <cstring>

namespace zerlin {
namespace {

bool Loaded(const char* name) {
    struct Search {
        const char* name;
        bool found;
    } search{name, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, s->name) != nullptr) {
                s->found = true;
            }
            return 0;
        },
        &search);
    return search.found;
}

TEST(MediaPreviewPlayerLoadTest, QtMultimediaComesWithTheFirstPlayerAndStaysForTheNext) {
    EXPECT_FALSE(Loaded("libQt6Multimedia.so"));
    EXPECT_FALSE(Loaded("libzerlin_media_preview.so"));
    {
        MediaPreviewPlayer player;
        EXPECT_TRUE(player.HasBackend());
        EXPECT_TRUE(Loaded("libzerlin_media_preview.so"));
        EXPECT_TRUE(Loaded("libQt6Multimedia.so"));
        EXPECT_EQ(player.Duration(), 0) << "nothing set yet";
    }
    MediaPreviewPlayer second;
    EXPECT_TRUE(second.HasBackend());
}

}  // namespace
}  // namespace zerlin
