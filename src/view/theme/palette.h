#pragma once
#include <QColor>

#include <cstddef>

// The client's one palette: every colour the screens show as a value, named by the role it plays
// (the named "white" and "grey" of some style sheets and Qt::white in painting are still written out).
// Each name is a string literal ("#RRGGBB", or "#AARRGGBB" with alpha first as Qt reads it;
// an rgba() alpha becomes the byte Qt's style sheets make of it: 0.12 * 255 cut down to 0x1E),
// so style sheets splice it in at compile time ("color:" THEME_TEXT ";") and painting code
// turns it into a QColor with theme::Colour(). Two roles that share a value today keep two
// names, so a later change to one leaves the other alone. tools/check_colours.sh fails on a
// colour written anywhere else under src/, as hex or as rgb()/rgba().

// Surfaces, darkest first
#define THEME_BASE                  "#101216"  // window, lists and input fields
#define THEME_PATTERN_INK           "#101216"  // notes, waveforms and key lines drawn over a track's own colour
#define THEME_SELECTED_ROW          "#131518"  // a selected material row
#define THEME_PIANO_BLACK_ROW       "#16181A"  // piano-roll rows of black keys
#define THEME_MENU_SEPARATOR        "#191919"  // separators in menus
#define THEME_HEAD_BAR              "#1C1F22"  // dialog head bars and the fields set in dark panels
#define THEME_PIANO_WHITE_ROW       "#1C1F22"  // piano-roll rows of white keys
#define THEME_GROOVE                "#222629"  // scroll-bar grooves and the material list
#define THEME_PANEL                 "#24282C"  // dialog and panel bodies
#define THEME_PANEL_SIDE            "#25282B"  // track headers, side panels and rulers
#define THEME_BUTTON_SECONDARY      "#282C30"  // cancel buttons and hovered rows
#define THEME_PROGRESS_TRACK        "#2D2E32"  // the empty part of a download bar
#define THEME_TITLE_BAR             "#35383D"  // panel title bars and raised controls
#define THEME_VALUE_FRAME           "#383B3E"  // the frame of a value tip
#define THEME_FIELD_BORDER          "#3C4045"  // borders of fields in dark panels
#define THEME_CONTROL               "#3F4244"  // the play buttons' container and resting singer cards
#define THEME_GRID_LINE             "#3F4244"  // grid lines of the editors
#define THEME_HANDLE_SOFT           "#4D5257"  // scroll handles in the import list
#define THEME_ROW_HOVER             "#4E5359"  // hovered rows of the history list
#define THEME_HANDLE                "#535659"  // scroll handles, sliders and silenced patterns
#define THEME_ERROR_BACKDROP        "#5A2327"  // behind a rendering error
#define THEME_BORDER                "#5B5D60"  // borders and outlines
#define THEME_HANDLE_HOVER          "#6F7274"  // hovered scroll handles

// Text, brightest first
#define THEME_TEXT                  "#FFFFFF"  // text and icons on dark surfaces
#define THEME_TEXT_LABEL            "#EAEAEA"  // labels of rows and keys
#define THEME_TEXT_LIGHT            "#E9E9E9"  // names, values and light outlines
#define THEME_TEXT_KEY              "#BDBEBF"  // piano keys and their names
#define THEME_TEXT_DETAIL           "#BCBEBF"  // details, versions and avatar rings
#define THEME_TEXT_INK              "#B2B3B4"  // lyrics of unselected notes
#define THEME_TEXT_LOADING          "#B1B3B4"  // the loading message
#define THEME_TEXT_MUTED            "#9C9EA0"  // secondary text and muted strokes
#define THEME_TEXT_CAPTION          "#979797"  // captions of settings
#define THEME_TEXT_PLACEHOLDER      "#8E8D8D"  // empty inputs and license notes
#define THEME_TEXT_TOOLBAR          "#8C8E91"  // toolbar switches
#define THEME_TEXT_TIP_KEY          "#808080"  // key names in tips, reference lines
#define THEME_TEXT_CANCEL           "#777777"  // text of cancel buttons
#define THEME_TEXT_FAINT            "#6F7274"  // faint notes and check boxes on the home screen
#define THEME_STROKE_GREY           "#666666"  // grey strokes of progress and buttons
#define THEME_TEXT_TIP_DARK         "#39363F"  // key names on a light tip
#define THEME_INK_DARK              "#000013"  // text and lines on light fills

// White and black washes
#define THEME_TEXT_SOFT             "#DBFFFFFF"  // body text at reduced strength
#define THEME_VIBRATO_LINE          "#D9FFFFFF"  // vibrato outline
#define THEME_TEXT_SECONDARY        "#CCFFFFFF"  // secondary text in dialogs
#define THEME_TEXT_DIM              "#A3FFFFFF"  // column titles and version labels
#define THEME_TEXT_CURVE_TYPE       "#A3FFFFFF"  // the curve type switch of the parameter bar
#define THEME_TEXT_ACCOUNT          "#A3FFFFFF"  // the account name beside the avatar
#define THEME_TEXT_HINT             "#99FFFFFF"  // hints under fields
#define THEME_OUTLINE_HOVER         "#80FFFFFF"  // outline of a hovered swatch
#define THEME_VIBRATO_HANDLE_ACTIVE "#80FFFFFF"  // a grabbed vibrato handle
#define THEME_TEXT_TAB_OFF          "#5CFFFFFF"  // unchecked tabs
#define THEME_NAME_HOVER            "#4EFFFFFF"  // a hovered track name: alpha "0.12%" as the screen had it, read by Qt as 78
#define THEME_TEXT_OFF              "#40FFFFFF"  // switches that are off
#define THEME_TEXT_DISABLED         "#33FFFFFF"  // disabled text
#define THEME_SEPARATOR_SOFT        "#33FFFFFF"  // separators in task rows
#define THEME_BRUSH_WASH            "#33FFFFFF"  // the area under a pitch brush or anchor
#define THEME_HOME_HANDLE_HOVER     "#28FFFFFF"  // hovered scroll handles on the home screen
#define THEME_HOVER_WASH            "#22FFFFFF"  // hovered buttons
#define THEME_HAIRLINE              "#1FFFFFFF"  // thin borders and separators
#define THEME_BORDER_WASH           "#1EFFFFFF"  // borders of menus and of accent switches
#define THEME_HOME_HANDLE           "#1EFFFFFF"  // scroll handles on the home screen
#define THEME_HAIRLINE_FAINT        "#1AFFFFFF"  // the faintest separator line
#define THEME_EXPORT_SEPARATOR      "#19FFFFFF"  // the separator in the export settings
#define THEME_DIVIDER_FAINT         "#0FFFFFFF"  // dividers in the preferences
#define THEME_DIVIDER               "#33979797"  // dividers in dialogs
#define THEME_SHADE                 "#80000000"  // shade behind floating panels and handles
#define THEME_OVERLAY               "#99000000"  // overlay over an expired code
#define THEME_BANNER_DOT            "#28000000"  // the resting dots of a numbered banner
#define THEME_SCROLL_PAGE           "#1A000000"  // scroll-bar tracks beside the handle in dialog lists
#define THEME_ROW_SHADE             "#801C1F22"  // shaded chat rows
#define THEME_TRANSPARENT           "#00000000"  // no fill

// Accent and state
#define THEME_ACCENT                "#FF3A3A"  // primary buttons, selection, the play head and the loop
#define THEME_ACCENT_LIGHT          "#FF9797"  // the loop thumb while the loop is on
#define THEME_ACCENT_WASH           "#33FF3A3A"  // behind accent text
#define THEME_ERROR                 "#EB5757"  // errors and misplaced patterns
#define THEME_CTA_FROM              "#FF5A5A"  // start of the hovered create button's gradient
#define THEME_CTA_TO                "#B0204A"  // end of the create button's gradient
#define THEME_CTA_HOVER_TO          "#C8305A"  // end of the hovered create button's gradient
#define THEME_FOCUS                 "#55BEF0"  // focused fields, links and checked choices
#define THEME_FOCUS_BORDER          "#3C87AA"  // border of a focused field
#define THEME_SEARCH_SELECTION      "#8DD3F5"  // selected text in the search
#define THEME_MENU_SELECTED         "#4DADDA"  // the selected menu item
#define THEME_LINK                  "#468BF7"  // links in the agreements
#define THEME_LICENSE_LINK          "#883A3A"  // link to a material license
#define THEME_UPDATE_PROGRESS       "#6F22A8"  // the update's progress bar
#define THEME_TIP_TITLE             "#9087F6"  // titles on a dark tip
#define THEME_TIP_FILL              "#FFD4A9"  // tips and control points

// Editors
#define THEME_CURVE_EDITED          "#E6FF47"  // an edited parameter curve
#define THEME_CURVE_RENDERED        "#C0C0C0"  // a rendered parameter or pitch curve
#define THEME_BREATH_FILL           "#F1E9F6"  // the breath of the current note
#define THEME_KEY_HINT              "#FB884C"  // the up and down hints of the keyboard
#define THEME_TRACK_FALLBACK        "#EC8E59"  // a pattern whose track is gone
#define THEME_VIBRATO_KNOB          "#DDD633"  // vibrato knobs
#define THEME_VIBRATO_KNOB_ACTIVE   "#80DDD633"  // a grabbed vibrato knob
#define THEME_METER_LOW             "#4DBF15"  // level meter, quiet end
#define THEME_METER_MID             "#EDC602"  // level meter, loud
#define THEME_METER_HIGH            "#D13D19"  // level meter, clipping

// Home, banners and loading
#define THEME_BANNER_BADGE          "#EB612B"  // the badge on a banner
#define THEME_BANNER_INFO           "#4380A8"  // an information banner
#define THEME_BANNER_INFO_PICTURE   "#084279"  // the picture area of an information banner
#define THEME_BANNER_NOTICE         "#0C7FC8"  // a notice banner
#define THEME_LOADING_FROM          "#C4C4C4"  // start of the loading ring's gradient
#define THEME_LOADING_TO            "#FFFFFF"  // end of the loading ring's gradient
#define THEME_GUIDE_CARD            "#FFFFFF"  // cards of the guides
#define THEME_FILE_ICON_SHEET       "#6C4CE0"  // the sheet of the project file icon
#define THEME_FILE_ICON_MARK        "#B8A8F4"  // the mark on the project file icon

namespace zerlin::theme {

namespace palette_detail {
constexpr int HexDigit(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}
constexpr int HexByte(const char* at) { return HexDigit(at[0]) * 16 + HexDigit(at[1]); }

template <std::size_t N>
constexpr QColor FromHex(const char (&hex)[N], int alpha) {
    static_assert(N == 8 || N == 10, "a palette colour is #RRGGBB or #AARRGGBB");
    const char* rgb = hex + (N == 8 ? 1 : 3);
    return QColor(HexByte(rgb), HexByte(rgb + 2), HexByte(rgb + 4), alpha);
}
}  // namespace palette_detail

/// The colour of a palette name, read at compile time.
template <std::size_t N>
consteval QColor Colour(const char (&hex)[N]) {
    for (std::size_t i = 1; i + 1 < N; ++i) {
        const char c = hex[i] | 0x20;
        if (hex[0] != '#' || !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            throw "not a palette colour";  // only at compile time: the build stops here
        }
    }
    return palette_detail::FromHex(hex, N == 8 ? 255 : palette_detail::HexByte(hex + 1));
}

/// The colour of a palette name at `alpha` (0 to 255) instead of its own.
template <std::size_t N>
constexpr QColor Colour(const char (&hex)[N], int alpha) {
    return palette_detail::FromHex(hex, alpha);
}

}  // namespace zerlin::theme
