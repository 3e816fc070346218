#pragma once

namespace zerlin {

/// The curve a parameter panel edits or previews: an index into the pattern's curves.
using CurveType = int;
inline constexpr CurveType kCurveNone = 0;
inline constexpr CurveType kCurveEnergy = 1;
inline constexpr CurveType kCurveVolume = 2;

/// The tool of a parameter panel.
using ToolType = int;
inline constexpr ToolType kToolPen = 0;
inline constexpr ToolType kToolEraser = 1;
inline constexpr ToolType kToolFader = 2;
inline constexpr ToolType kToolAnchor = 3;
inline constexpr ToolType kToolRap = 4;

/// Editing areas and tools of MenuEditObj as the parameter panels use them.
inline constexpr int kParamsArea = 3;
inline constexpr int kRapArea = 4;
inline constexpr int kAreaToolPen = 1;
inline constexpr int kAreaToolEraser = 2;
inline constexpr int kAreaToolFader = 7;
inline constexpr int kAreaToolRap = 9;

/// Panel tool of an area tool (1 pen, 2 eraser, 7 fader, 9 rap when `with_rap`); -1 for others.
constexpr ToolType ToolOfAreaTool(int area_tool, bool with_rap) {
    switch (area_tool) {
        case kAreaToolPen: return kToolPen;
        case kAreaToolEraser: return kToolEraser;
        case kAreaToolFader: return kToolFader;
        case kAreaToolRap: return with_rap ? kToolRap : -1;
        default: return -1;
    }
}

/// Area tool of a panel tool 0, 1 or 2; -1 for others.
constexpr int AreaToolOfTool(ToolType tool) {
    switch (tool) {
        case kToolPen: return kAreaToolPen;
        case kToolEraser: return kAreaToolEraser;
        case kToolFader: return kAreaToolFader;
        default: return -1;
    }
}

/// Value range of each curve: lowest, highest; -1 is the blank value of all three.
struct CurveRange {
    float lowest;
    float highest;
};
inline constexpr CurveRange kCurveRanges[3] = {{0.0f, 127.0f}, {0.0f, 1.0f}, {0.0f, 2.0f}};
inline constexpr float kBlankValue = -1.0f;
/// Value drawn where a curve holds no edit: none for pitch and energy, unity for volume.
inline constexpr float kNeutralValues[3] = {-1.0f, -1.0f, 1.0f};

}  // namespace zerlin
