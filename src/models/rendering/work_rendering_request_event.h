#pragma once

#include <cstdint>

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace zerlin {

/// A request to the rendering provider: a type and named parameters. A plain value emitted on the
/// bus from any thread and copied into the queued call, so the sender may drop it at once.
class WorkRenderingRequestEvent {
public:
    enum Type : int32_t {
        kSinging = 0,        // render parameters and audio of every edited singing pattern
        kParameters = 1,     // render only the predicted parameters
        kSeek = 2,           // the play position moved ("play_pos")
        kChangeServer = 3,   // replace the synthesis endpoints
        kInterrupt = 4,      // stop work, or report a failure ("wr_error_code")
        kRelease = 5,        // drop every queue, the cache and the rendered audio
        kConnect = 6,        // connect to the synthesis service now; reply kServiceReady once it is
    };

    /// Parameter keys. Each is present only when its sender sets it.
    static inline const QString kPlayPos = QStringLiteral("play_pos");                   // double, seconds
    static inline const QString kExportAudio = QStringLiteral("export_audio");           // bool; presence counts
    static inline const QString kBaseMetaUrl = QStringLiteral("base_meta_url");          // "host:port"
    static inline const QString kAdditionMetaUrl = QStringLiteral("addition_meta_url");  // "host:port"
    static inline const QString kWaveUrl = QStringLiteral("wave_url");                   // "host:port"
    static inline const QString kClearCache = QStringLiteral("clear_cache");             // bool; absent = true
    static inline const QString kErrorCode = QStringLiteral("wr_error_code");            // int; 1 = user interrupt
    static inline const QString kGrpcCode = QStringLiteral("wr_grpc_code");              // int, only when not 0
    static inline const QString kSysErrorInfo = QStringLiteral("sys_error_info");        // QString
    static inline const QString kConnectionLost = QStringLiteral("connection_lost");     // bool; the call found no working connection
    static inline const QString kTargetFragment = QStringLiteral("target_fragment");     // zerlin::FragmentFeature
    static inline const QString kTargetTrackId = QStringLiteral("target_track_id");      // int
    static inline const QString kTargetPatternId = QStringLiteral("target_pattern_id");  // int

    /// The default (−1) is no request; the provider ignores it.
    explicit WorkRenderingRequestEvent(int32_t type = -1) : type_(type) {}

    /// Replaces an earlier value under the same key.
    void SetParam(const QString& key, const QVariant& value);
    /// The name of the type for log lines; "无" for a type outside 0 to 6.
    QString GetTypeName() const;

    int32_t type() const { return type_; }
    const QMap<QString, QVariant>& params() const { return params_; }

private:
    int32_t type_;
    QMap<QString, QVariant> params_;
};

}  // namespace zerlin

Q_DECLARE_METATYPE(zerlin::WorkRenderingRequestEvent)
