#pragma once

namespace zerlin {

/// The three-segment decibel scale shared by the volume fader and the reverb bar: logarithmic from
/// -72 dB at x 1 up to -24 dB at L, linear to 0 dB at 2 L, a 4 px detent at unity gain at Z and
/// linear again to +6 dB at Z + S. Results are clamped to [-70, 6] dB.
struct DecibelScale {
    static constexpr double kMinDb = -70.0;
    static constexpr double kMaxDb = 6.0;

    double zero;    // Z: the 0 dB position
    double span;    // S: pixels of the 0 to +6 dB span
    double linear;  // L: the -24 dB position and the length of the -24 to 0 dB segment

    /// The fader's constants: a 17 px margin for the clip lamp and a 3 px offset.
    static DecibelScale ForFader(int width);
    /// The reverb bar's constants: the whole width, no margin.
    static DecibelScale ForReverb(int width);

    /// Truncated to an integer pixel.
    int DbToPixel(double db) const;
    /// `x` is a whole pixel; not-a-number and values beyond the range come back clamped.
    double PixelToDb(int x) const;
    /// Not-a-number becomes -70; anything else is clamped to [-70, 6].
    static double Clamp(double db);
};

}  // namespace zerlin
