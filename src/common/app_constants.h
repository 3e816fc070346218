#pragma once
// Values shared by many screens and services, fixed at build time.
#include <array>

namespace zerlin {

// Service bases. Deployment values: every path below is appended to its base as it stands.
inline constexpr char kRestServiceBase[] = "https://api.zerlin.pellora.example";
inline constexpr char kOpenApiBase[] = "https://openapi.marovia.example";

// Paths on the own REST service.
inline constexpr char kPathAccountRefresh[] = "/account/refresh";
inline constexpr char kPathUnionRefresh[] = "/union/refresh/";  // + the platform's refresh token
inline constexpr char kPathUnionLogin[] = "/union/login/";
inline constexpr char kPathChat[] = "/chatter/chat";
inline constexpr char kPathVersionUpdate[] = "/version/update";
inline constexpr char kPathUtils[] = "/utils/";  // + the cloud task's name
inline constexpr char kPathInternalServers[] = "/admin/user/singer";
inline constexpr char kPathMaterialSounds[] = "/union/sounds";
inline constexpr char kPathTagGenerate[] = "/tag/generate";
inline constexpr char kPathTagSubmit[] = "/tag/submit";
inline constexpr char kPathDiagUpload[] = "/diag/upload";

// Paths on the music platform's open API (signed requests).
inline constexpr char kOpenApiLoginAnonymous[] = "/openapi/music/basic/oauth2/login/anonymous";
inline constexpr char kOpenApiQrCodeKey[] = "/openapi/music/basic/user/oauth2/qrcodekey/get/v2";
inline constexpr char kOpenApiQrCodeResult[] = "/openapi/music/basic/oauth2/device/login/qrcode/get";

// Further endpoints and links (deployment values; the program only opens or calls them).
inline constexpr char kChatFeedbackUrl[] = "http://common-api.pellora.example/report/feedback";
inline constexpr char kUserAgreementUrl[] = "https://www.pellora.example/zerlin/user_agreement.pdf";
inline constexpr char kPrivacyPolicyUrl[] = "https://www.pellora.example/zerlin/privacy_policy.pdf";
inline constexpr char kAuthorisationDocUrl[] = "https://docs.pellora.example/zerlin/authorisation";
inline constexpr char kFaqUrl[] = "https://docs.pellora.example/zerlin/faq";
inline constexpr char kWebsiteUrl[] = "https://zerlin.pellora.example/";
inline constexpr char kTutorialUrl[] = "https://zerlin.pellora.example/#jiaocheng";
inline constexpr char kCustomerServiceUrl[] = "https://www.pellora.example/support";
inline constexpr char kUnlabelledExportNoticeUrl[] = "https://www.pellora.example/zerlin/aigc_notice";

// The usage-analytics sink (deployment value), and how long one upload to it may take.
inline constexpr char kSensorsSinkUrl[] = "https://sensors.pellora.example/sa?project=zerlin_production";
inline constexpr int kSensorsFlushTimeoutMs = 5000;

// Time signatures: the allowed denominators and the numerator's range.
inline constexpr std::array<int, 5> kBeatUnits = {1, 2, 4, 8, 16};
inline constexpr int kMinBeatNumerator = 1;
inline constexpr int kMaxBeatNumerator = 32;
inline constexpr int kFallbackBeatUnit = 4;
inline constexpr char kBeatUnitToast[] = "只支持1、2、4、8、16哦~";

/// A time signature as an editor takes it: numerator clamped to 1..32, a denominator outside
/// the allowed list replaced by 4 (the editor then shows kBeatUnitToast).
struct TimeSignatureInput {
    int numerator;
    int denominator;
    bool denominator_replaced;
};
constexpr TimeSignatureInput NormalizeTimeSignature(int numerator, int denominator) {
    const int n = numerator < kMinBeatNumerator ? kMinBeatNumerator
                  : numerator > kMaxBeatNumerator ? kMaxBeatNumerator
                                                  : numerator;
    for (int unit : kBeatUnits) {
        if (unit == denominator) {
            return {n, denominator, false};
        }
    }
    return {n, kFallbackBeatUnit, true};
}

// Reverb presets, indexed by the preset number a singing track stores (UTF-8 names).
inline constexpr std::array<const char*, 6> kReverbPresetNames = {"厅堂1", "厅堂2", "板式1",
                                                                  "板式2", "房间1", "房间2"};
inline constexpr std::array<float, 6> kReverbPresetWetDb = {-18.0f, -15.0f, -25.0f, -17.0f, -15.0f, -12.0f};

// Names of the curves 0 (pitch), 1 (energy) and 2 (volume) of a singing pattern, and the labels
// of the same slots in the parameter tool bar.
inline constexpr std::array<const char*, 3> kParameterNames = {"音高", "力度", "音量"};
inline constexpr std::array<const char*, 3> kParameterToolBarLabels = {" - ", "力度", "音量"};

inline constexpr char kAudioImportFilter[] = "*.mp3 *.wav *.flac *.ape *.m4a *.ogg *.mp4 *.mp2";

// Works database.
inline constexpr char kWorksDatabaseFile[] = "zerlin_local.db";
inline constexpr char kWorksTableName[] = "zl_work_info_tb";

}  // namespace zerlin
