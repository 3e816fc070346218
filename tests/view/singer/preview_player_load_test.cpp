// The editor does not load Qt Multimedia until a side panel makes its preview player. This
// program links the editor's library only, as the editor does.
#include "view/singer/preview_player.h"

#include <gtest/gtest.h>

#include "support/loaded_library.h"

namespace zerlin {
namespace {

using zerlin::testing::LibraryLoaded;

TEST(MediaPreviewPlayerLoadTest, QtMultimediaComesWithTheFirstPlayerAndStaysForTheNext) {
    EXPECT_FALSE(LibraryLoaded("libQt6Multimedia.so"));
    EXPECT_FALSE(LibraryLoaded("libzerlin_media_preview.so"));
    {
        MediaPreviewPlayer player;
        EXPECT_TRUE(player.HasBackend());
        EXPECT_TRUE(LibraryLoaded("libzerlin_media_preview.so"));
        EXPECT_TRUE(LibraryLoaded("libQt6Multimedia.so"));
        EXPECT_EQ(player.Duration(), 0) << "nothing set yet";
    }
    MediaPreviewPlayer second;
    EXPECT_TRUE(second.HasBackend());
}

}  // namespace
}  // namespace zerlin
