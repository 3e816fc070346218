#pragma once
#include "models/model_provider_interface.h"

namespace zerlin {

/// Provider kind 1: the one place that talks to the REST service and the open API. Lives on
/// its own thread; reached only through the bus's request signals.
class NetworkProvider final : public ModelProviderInterface {
    Q_OBJECT
public:
    /// What an upload is for; carried unchanged from the request to its answers.
    enum UPLOAD_TYPE {
        UPLOAD_DUMP = 0,
        UPLOAD_WAV2MIDI = 1,
        UPLOAD_WAVSPLIT = 2,
    };
    Q_ENUM(UPLOAD_TYPE)

    /// What a download is for; the provider only passes it on to the answers.
    enum DOWNLOAD_TYPE {
        DOWNLOAD_USER_AVATAR = 0,
        DOWNLOAD_SINGER_AVATAR = 1,
        DOWNLOAD_SINGER_TRACK_BG = 2,
        DOWNLOAD_SINGER_TRACK_ORIGINAL = 3,
        DOWNLOAD_CHATTER_AVATAR = 4,
        DOWNLOAD_APP_INSTALLER = 5,
        DOWNLOAD_EVENT_IMAGE = 6,
        DOWNLOAD_MATERIAL_AUDIO = 7,
        DOWNLOAD_MATERIAL_PATTERN = 8,
        DOWNLOAD_TASK_WAV2MIDI = 9,
        DOWNLOAD_TASK_ACCOMPANIMENT = 10,
        DOWNLOAD_TASK_VOCALS = 11,
        DOWNLOAD_BANNER_PACKAGE = 12,
        DOWNLOAD_AI_TAG_AUDIO = 13,
    };
    Q_ENUM(DOWNLOAD_TYPE)

    explicit NetworkProvider(QObject* parent = nullptr);
    ~NetworkProvider() override;

    /// The run's trace id (a UUID without braces), made when the provider's thread starts;
    /// empty before that. Any thread.
    static QString TraceId();

public slots:
    /// Runs on the provider's thread when it starts; announces SnNetworkInitSuccess on the bus.
    void SlThreadInit() override;
};

}  // namespace zerlin
