/*
 * Turns a failed or interrupted rendering into one statistics report, one user message and a
 * stopped pipeline. A request passes through three stages in handle: the outcome is recorded, the
 * message is worked out, then the pipeline is stopped under the state mutex unless it was stopped
 * before. gRPC statuses are first mapped to error codes, which key the three text tables. The
 * repeat counters live across requests and decide when a notice carries its flag.
 */
#include "models/rendering/wr_shutdown_handler.h"

#include <QDebug>

#include <shared_mutex>

#include "ai/engine/fragment_feature.h"
#include "common/log_line.h"
#include "models/model_provider.h"
#include "models/rendering/rendering_environment.h"
#include "models/rendering/rendering_error_codes.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "models/rendering/wr_shared_state.h"
#include "works/bean/ai_singer.h"
#include "works/bean/pattern_track.h"
#include "works/bean/sing_track.h"
#include "works/bean/singer_list.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

constexpr int kGrpcUnauthenticated = 16;
// The codes from here to 109 stand for mapped gRPC statuses. They share the text tables with the
// kRenderError codes, so the two groups must stay apart: a duplicate key would replace the earlier
// text.
constexpr int kTokenRejected = 101;
constexpr int kSingerSuspended = 104;
constexpr int kAccountRestricted = 105;
constexpr int kSensitiveWords = 106;
constexpr int kOtherGrpcFailure = 109;

// Times of a fragment for the logs; a record without syllables has none, shown as 0.
QString FragmentForLog(const FragmentFeature& fragment) {
    const bool timed = !fragment.syllables().isEmpty();
    return QStringLiteral("；Fragment Id：%1，start time：%2，end time：%3")
        .arg(fragment.hash_id())
        .arg(QString::number(timed ? fragment.GetStartSeconds() : 0.0, 'g', 6))
        .arg(QString::number(timed ? fragment.GetEndSeconds() : 0.0, 'g', 6));
}

// A request without a fragment, or with a value of another type, gives a default-made record, so
// callers need no check of their own.
FragmentFeature TargetFragment(const WRParams& params) {
    const auto it = params.constFind(WorkRenderingRequestEvent::kTargetFragment);
    if (it != params.cend() && it->canConvert<FragmentFeature>()) {
        return it->value<FragmentFeature>();
    }
    return {};
}

}  // namespace

WRShutdownHandler::WRShutdownHandler() { InitMessageTables(); }

// Fills the tables by error code: what the user reads, what replaces it after repeated failures,
// and what the statistics get. QMap::value answers an empty string for a code without an entry, so
// a new code needs its texts here or it is reported blank. The user interrupt has only a log
// reason, since HandleFailEvent returns before it looks up a text for it.
void WRShutdownHandler::InitMessageTables() {
    const QString rebuild = QStringLiteral("创建请求失败，请重试");
    const QString bad_request = QStringLiteral("请求参数错误，请稍后重试~");
    // The text for a suspended singer ends in a colon because HandleFailEvent appends the singer's
    // name.
    user_messages_ = {
        {kRenderErrorAudioRejected, QStringLiteral("设置Audio音频失败，请重试")},
        {kRenderErrorBaseBuild, rebuild},
        {kRenderErrorAdditionBuild, rebuild},
        {kRenderErrorWaveBuild, rebuild},
        {kTokenRejected, QStringLiteral("请求失败，请稍后重试~")},
        {102, bad_request},
        {103, bad_request},
        {kSingerSuspended, QStringLiteral("您如下歌手已暂停使用，请更换歌手后重试：")},
        {kAccountRestricted, QStringLiteral("很抱歉，您的账户已被限制")},
        {kSensitiveWords,
         QStringLiteral("检测到有敏感文案，请尝试重新输入或替换文字，如有问题可点击软件左上角「帮助」-「用户反馈」与我们联系~")},
        {kOtherGrpcFailure,
         QStringLiteral("合成失败~请检查网络问题，如仍然无法合成，可点击软件左上角「帮助」-「用户反馈」与我们联系~")},
    };
    // Codes without an entry here keep their usual text at the threshold and differ only by the
    // flag.
    repeat_messages_ = {
        {kSensitiveWords, QStringLiteral("注意：\n检测到您多次输入敏感词汇，请重新检查您的歌词输入")},
    };
    log_reasons_ = {
        {kRenderErrorUserInterrupt, QStringLiteral("主动打断：用户主动打断合成")},
        {kRenderErrorAudioRejected, QStringLiteral("被动打断：Audio SDK设置分片返回错误")},
        {kRenderErrorBaseBuild, QStringLiteral("创建BaseMeta请求失败")},
        {kRenderErrorAdditionBuild, QStringLiteral("创建AdditionData请求失败")},
        {kRenderErrorWaveBuild, QStringLiteral("创建WaveData请求失败")},
        {kTokenRejected, QStringLiteral("用户Token过期，grpc code：UNAUTHENTICATED")},
        {102, QStringLiteral("用户请求参数错误，grpc code：INVALID_ARGUMENT")},
        {103, QStringLiteral("用户请求参数错误，grpc code：OUT_OF_RANGE")},
        {kSingerSuspended, QStringLiteral("用户如下歌手已暂停使用：")},
        {kAccountRestricted, QStringLiteral("用户账户被限制：grpc code：PERMISSION_DENIED")},
        {kSensitiveWords, QStringLiteral("用户输入了敏感词：grpc code：FAILED_PRECONDITION")},
        {kOtherGrpcFailure, QStringLiteral("其他合成错误：grpc code：")},
    };
}

void WRShutdownHandler::handle(WRSharedState& state, const WRParams& params) {
    const std::shared_ptr<Work> work = state.work();
    // This and the next call run with the state mutex free, as they may take the model lock and
    // emit signals. They also run when the pipeline is already interrupted, so later failures of a
    // batch still reach the statistics and count towards the repeat threshold.
    RecordFailureStatistics(state.pipeline.statistics, params, work);
    const QString text = HandleFailEvent(state.request_id.Get(), params, work);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.interrupted.load()) {
            // Everything is already stopped; later failures of that batch are not announced again.
            return;
        }
        // The flag is tested and the pipeline stopped under the same lock, so no delivery can fall
        // between them.
        state.pipeline.shutdown.Shutdown(params, &state.waiting, &state.running, &state.interrupted);
    }
    // A user interrupt gets its own reply without text. Anything else, a request without an error
    // code included, is answered as failed, and the text may then be empty, as after a rejected
    // token.
    const auto code = params.constFind(WorkRenderingRequestEvent::kErrorCode);
    if (code != params.cend() && code->toInt() == kRenderErrorUserInterrupt) {
        emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(
            WorkRenderingResponseEvent(WorkRenderingResponseEvent::kInterrupted));
        return;
    }
    WorkRenderingResponseEvent failed(WorkRenderingResponseEvent::kFailed);
    failed.text = text;
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(failed);
}

void WRShutdownHandler::RecordFailureStatistics(WRStatisticsStep& statistics, const WRParams& params,
                                                const std::shared_ptr<Work>& work) {
    const auto code = params.constFind(WorkRenderingRequestEvent::kErrorCode);
    const bool interrupted_by_user = code != params.cend() && code->toInt() == kRenderErrorUserInterrupt;
    // A request that names a track or a pattern as its target is left out of the statistics.
    if (params.contains(WorkRenderingRequestEvent::kTargetTrackId) ||
        params.contains(WorkRenderingRequestEvent::kTargetPatternId)) {
        return;
    }
    QString reason;
    const auto grpc = params.constFind(WorkRenderingRequestEvent::kGrpcCode);
    // The gRPC status takes precedence over the error code. With status 5, for example, the code
    // becomes 104 and the reason is the suspended singer text followed by the singer's name, if
    // the singer is found.
    if (grpc != params.cend()) {
        const int mapped = GrpcCodeToErrorCode(grpc->toInt());
        reason = log_reasons_.value(mapped);
        if (mapped == kSingerSuspended) {
            if (const auto singer = GetSuspendedSingers(work, TargetFragment(params))) {
                reason += singer->name();
            }
        }
    } else if (code != params.cend()) {
        reason = log_reasons_.value(code->toInt());
    } else {
        reason = QStringLiteral("未找到具体的合成失败原因");
    }
    statistics.Report(0, reason, interrupted_by_user);
}

QString WRShutdownHandler::HandleFailEvent(const QString& request_id, const WRParams& params,
                                           const std::shared_ptr<Work>& work) {
    QString printed;
    QDebug(&printed) << params;
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "9.0 失败打印 RequestId：" << request_id << "，Error Param：" << printed;
    const auto code_it = params.constFind(WorkRenderingRequestEvent::kErrorCode);
    // Without an error code the gRPC status is not looked at here, so a failure report has to
    // carry both for its status to become a message.
    if (code_it == params.cend()) {
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "9.0 任务失败：无具体原因";
        return {};
    }
    int code = code_it->toInt();
    if (code == kRenderErrorUserInterrupt) {
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "9.1 任务失败：用户主动打断任务";
        return {};
    }
    const FragmentFeature fragment = TargetFragment(params);
    QString text;
    const auto grpc = params.constFind(WorkRenderingRequestEvent::kGrpcCode);
    if (grpc == params.cend()) {
        text = user_messages_.value(code);
        ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "9.3 任务失败：非Grpc错误 " << text << FragmentForLog(fragment);
        return text;
    }
    const int status = grpc->toInt();
    // From here on the mapped code replaces the one the request carried.
    code = GrpcCodeToErrorCode(status);
    // A rejected token asks for fresh user info instead of showing a message: the text stays empty
    // and nothing is counted.
    if (code == kTokenRejected) {
        emit ModelProvider::GetInstance()->SnReqRefreshUserInfoWithMaroviaTokenByNet(true, false);
        return {};
    }
    text = user_messages_.value(code);
    if (code == kSingerSuspended) {
        if (const auto singer = GetSuspendedSingers(work, fragment)) {
            text += singer->name();
        }
    }
    // Codes 104 to 106 send a notice of their own besides the failed reply; the others reach the
    // user only through the returned text.
    if (code == kSingerSuspended || code == kAccountRestricted || code == kSensitiveWords) {
        WorkRenderingResponseEvent notice(WorkRenderingResponseEvent::kFailureNotice);
        // With a threshold of 3, the first two failures store 1 and 2. The third reaches 3, stores
        // 0 and sets the flag, and for sensitive words swaps in the sterner text, which is then
        // also returned. The fourth starts again at 1. Reaching the threshold is the only thing
        // that resets a counter; a successful rendering in between does not.
        int count = repeat_counters_.value(status, 0) + 1;
        if (count >= repeat_threshold_) {
            count = 0;
            if (code == kSensitiveWords) {
                text = repeat_messages_.value(kSensitiveWords);
            }
            notice.SetFlag(1);
        }
        // Counted per gRPC status, so two failures with status 5 and one with status 9 do not add
        // up to three.
        repeat_counters_.insert(status, count);
        notice.text = text;
        emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(notice);
    }
    ZL_LOG_DEBUG("LOG_CAT_RENDERING") << "9.2 任务失败：Grpc Code： " << status << "，合成错误码：" << code
                                      << "，错误信息：" << text << FragmentForLog(fragment);
    return text;
}

int WRShutdownHandler::GrpcCodeToErrorCode(int grpc_code) const {
    // The plain numbers are standard gRPC statuses: 3 invalid argument, 11 out of range, 5 not
    // found, 7 permission denied, 9 failed precondition.
    switch (grpc_code) {
        case kGrpcUnauthenticated:
            return kTokenRejected;
        case 3:
            return 102;
        case 11:
            return 103;
        case 5:
            return kSingerSuspended;
        case 7:
            return kAccountRestricted;
        case 9:
            return kSensitiveWords;
        default:
            CurrentRenderingEnvironment().RecordGrpcError(grpc_code);
            return kOtherGrpcFailure;
    }
}

// Goes from the fragment's pattern to its track in the open work, then to the singer list by id.
// Null when there is no work, when the track is no longer in it, or when it is not a singing
// track.
std::shared_ptr<AISinger> WRShutdownHandler::GetSuspendedSingers(const std::shared_ptr<Work>& work,
                                                                  const FragmentFeature& fragment) const {
    if (!work) {
        return nullptr;
    }
    QString singer_id;
    {
        std::shared_lock<std::shared_mutex> model_lock(work->model_mutex());
        // Looked up by address only: the track named by the record may be gone.
        const auto* owner = static_cast<const Track*>(fragment.pattern_id().track());
        const auto track = owner != nullptr ? work->FindTrack(owner) : nullptr;
        const auto* sing_track = dynamic_cast<const SingTrack*>(track.get());
        if (sing_track == nullptr) {
            return nullptr;
        }
        // The id is kept in a local so that the singer list is searched after the model lock is
        // released.
        singer_id = sing_track->singer_id();
    }
    return SingerList::GetInstance()->FindSinger(singer_id);
}

}  // namespace zerlin
