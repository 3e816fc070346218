#include "view/theme/palette.h"

#include <gtest/gtest.h>

#include <QString>

namespace zerlin {
namespace {

struct PaletteCase {
    const char* what;
    QColor painted;  // what painting code gets from theme::Colour()
    const char* text;  // what a style sheet gets for the same name
    QColor expected;
};

// A style sheet reads "#AARRGGBB" alpha first; painting must see the same colour, or a widget
// and the sheet around it drift apart.
class PaletteColourTest : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteColourTest, PaintsWhatTheStyleSheetShows) {
    const PaletteCase& c = GetParam();
    EXPECT_EQ(c.painted, c.expected) << c.what;
    EXPECT_EQ(QColor(QString::fromLatin1(c.text)), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Names, PaletteColourTest, ::testing::Values(
    PaletteCase{"opaque", theme::Colour(THEME_ACCENT), THEME_ACCENT, QColor(0xFF, 0x3A, 0x3A)},
    PaletteCase{"alpha first", theme::Colour(THEME_ROW_SHADE), THEME_ROW_SHADE, QColor(0x1C, 0x1F, 0x22, 0x80)},
    PaletteCase{"white wash", theme::Colour(THEME_TEXT_SOFT), THEME_TEXT_SOFT, QColor(0xFF, 0xFF, 0xFF, 0xDB)},
    PaletteCase{"nothing", theme::Colour(THEME_TRANSPARENT), THEME_TRANSPARENT, QColor(0, 0, 0, 0)}));

TEST(PaletteAlphaTest, ReplacesTheNamesOwnAlpha) {
    EXPECT_EQ(theme::Colour(THEME_PANEL, 40), QColor(0x24, 0x28, 0x2C, 40));
    EXPECT_EQ(theme::Colour(THEME_ROW_SHADE, 255), QColor(0x1C, 0x1F, 0x22));
}

}  // namespace
}  // namespace zerlin
