#pragma once

namespace zerlin {

/// Failure codes of the rendering pipeline, carried as "wr_error_code" in failure requests.
enum RenderingErrorCode : int {
    kRenderErrorNone = 0,
    kRenderErrorUserInterrupt = 1,
    /// The audio engine did not accept a rendered fragment (nothing decoded, or the engine refused it).
    kRenderErrorAudioRejected = 11,
    kRenderErrorBaseBuild = 21,
    kRenderErrorBaseCall = 22,
    kRenderErrorAdditionBuild = 23,
    kRenderErrorAdditionCall = 24,
    kRenderErrorWaveBuild = 25,
    kRenderErrorWaveCall = 26,
};

}   // namespace zerlin
