#pragma once
#include <QMap>
#include <QString>

#include <memory>

#include "models/rendering/rendering_handler_interface.h"

namespace zerlin {

class AISinger;
class FragmentFeature;
class WRStatisticsStep;
class Work;

/// Request type 4: a user interrupt ("wr_error_code" 1) or a task's failure. Records the outcome
/// for the statistics, turns the codes into one user message, asks for a token refresh when the
/// service rejected the token, counts repeated failures, interrupts what waits and runs, and
/// answers with replies 2, 8 and 9. Provider thread; the counters last as long as the provider.
class WRShutdownHandler final : public RenderingHandlerInterface {
public:
    static constexpr int kRepeatThreshold = 3;

    WRShutdownHandler();

    void handle(WRSharedState& state, const WRParams& params) override;

    /// Logs the failure and answers the text for the user (possibly empty); emits reply 9 for
    /// codes 104 to 106 and the token refresh for 101.
    /// `work`: the open work the failed request rendered (null for none).
    QString HandleFailEvent(const QString& request_id, const WRParams& params, const std::shared_ptr<Work>& work);
    /// 16 → 101, 3 → 102, 11 → 103, 5 → 104, 7 → 105, 9 → 106; any other status is reported to the
    /// render diagnosis and gives 109.
    int GrpcCodeToErrorCode(int grpc_code) const;
    /// The singer record of the singing track that owns the fragment's pattern in `work`.
    std::shared_ptr<AISinger> GetSuspendedSingers(const std::shared_ptr<Work>& work,
                                                  const FragmentFeature& fragment) const;

private:
    void InitMessageTables();
    void RecordFailureStatistics(WRStatisticsStep& statistics, const WRParams& params,
                                 const std::shared_ptr<Work>& work);

    QMap<int, QString> user_messages_;
    QMap<int, QString> repeat_messages_;
    QMap<int, QString> log_reasons_;
    QMap<int, int> repeat_counters_;
    int repeat_threshold_ = kRepeatThreshold;
};

}  // namespace zerlin
