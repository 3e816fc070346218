#include "audio/background_rendering.h"

#include <QTimer>

#include <algorithm>

#include "audio/audio_control.h"
#include "audio/render_progress.h"
#include "center/user_work_center.h"
#include "common/log_line.h"
#include "document/model_notice.h"
#include "models/model_provider.h"
#include "models/rendering/singing_queue.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

constexpr char kBackgroundRenderingCategory[] = "LOG_CAT_RENDERING";

}  // namespace

BackgroundRendering::BackgroundRendering(QObject* parent)
    : BackgroundRendering(*UserWorkCenter::GetInstance()->CurrentDocument(), parent) {}

BackgroundRendering::BackgroundRendering(Document& document, QObject* parent) : QObject(parent), document_(document) {
    quiet_timer_ = new QTimer(this);
    quiet_timer_->setSingleShot(true);
    quiet_timer_->setInterval(kQuietMs);
    connect(quiet_timer_, &QTimer::timeout, this, &BackgroundRendering::OnQuietTimeOver);
    retry_timer_ = new QTimer(this);
    retry_timer_->setSingleShot(true);
    connect(retry_timer_, &QTimer::timeout, this, &BackgroundRendering::OnRetryDue);
    connect_timer_ = new QTimer(this);
    connect_timer_->setSingleShot(true);
    connect_timer_->setInterval(kConnectWaitMs);
    connect(connect_timer_, &QTimer::timeout, this, &BackgroundRendering::OnConnectOver);

    // An edit done, undone or redone, or one kept off the history.
    connect(&document, &Document::Changed, this, [this](const ModelNotice& notice) {
        using What = ModelNotice::What;
        if (notice.what == What::kHistoryMoved || notice.what == What::kEditedOffHistory ||
            notice.what == What::kSettingsChanged) {
            NoteEdit();
        }
    });
    AudioControl* transport = AudioControl::GetInstance();
    // Edits kept off the undo stack (singing method, rap type) announce themselves this way.
    connect(transport, &AudioControl::StateChanged, this, &BackgroundRendering::NoteEdit);
    connect(transport, &AudioControl::MidiRecordStatus, this, [this](AudioControl::MidiRecordType status) {
        if (status == AudioControl::kRecordStopped) {
            NoteEdit();
        }
    });
    ModelProvider* bus = ModelProvider::GetInstance();
    connect(bus, &ModelProvider::SnReqRenderingByWorkRendering, this, [this](const WorkRenderingRequestEvent& request) {
        // A parameter request follows an edit the editors made themselves.
        if (request.type() == WorkRenderingRequestEvent::kParameters) {
            NoteEdit();
        }
    });
    connect(bus, &ModelProvider::SnRepRenderingByWorkRendering, this, [this](const WorkRenderingResponseEvent& reply) {
        // A work was opened (its engine is rebuilt by then) or closed.
        if (reply.type() == WorkRenderingResponseEvent::kReleased) {
            NoteEdit();
        } else if (reply.type() == WorkRenderingResponseEvent::kServiceReady) {
            OnServiceReady();
        }
    });
    RenderProgress* progress = RenderProgress::GetInstance();
    connect(progress, &RenderProgress::SnRoundFailed, this, [this, progress] {
        if (progress->IsServiceUnreachable() && !retry_timer_->isActive()) {
            PlanRetry();
        }
    });
    // A round's failure and the failed call's report of an outage reach this thread in either
    // order: whichever comes second plans the retry.
    connect(progress, &RenderProgress::SnServiceReachableChanged, this, [this](bool reachable) {
        if (reachable) {
            StopRetries();
        } else if (!retry_timer_->isActive()) {
            PlanRetry();
        }
    });
}

BackgroundRendering::~BackgroundRendering() = default;

void BackgroundRendering::SetTimings(int quiet_ms, int first_retry_ms, int connect_wait_ms) {
    quiet_timer_->setInterval(quiet_ms);
    first_retry_ms_ = first_retry_ms;
    connect_timer_->setInterval(connect_wait_ms);
}

void BackgroundRendering::SetActive(bool active) {
    active_ = active;
    if (!active) {
        quiet_timer_->stop();
        StopRetries();
    }
}

bool BackgroundRendering::IsEnabled() const {
    return ModelProvider::GetInstance()->GetSettingBool(kGroup, kEnabledKey, true);
}

void BackgroundRendering::SetEnabled(bool enabled) {
    ModelProvider::GetInstance()->SetSetting(kGroup, kEnabledKey, enabled);
    if (enabled) {
        NoteEdit();
    } else {
        quiet_timer_->stop();
        StopRetries();
    }
}

// ==== After edits

void BackgroundRendering::NoteEdit() {
    if (active_) {
        quiet_timer_->start();
    }
}

void BackgroundRendering::OnQuietTimeOver() {
    if (!active_ || !IsEnabled()) {
        return;
    }
    // Recording writes notes as it goes; the take is sung once it ends.
    if (AudioControl::GetInstance()->IsMidiRecording()) {
        return;
    }
    if (NeedsSinging()) {
        Request();
    }
}

bool BackgroundRendering::NeedsSinging() const {
    const auto work = document_.work();
    if (!work) {
        return false;
    }
    const SingingQueue* queue = SingingQueue::GetInstance();
    for (const auto& pattern : work->GetAllSingPatterns()) {
        if (queue->Waits(*pattern)) {
            return true;
        }
    }
    const RenderProgress::Counts counts = RenderProgress::GetInstance()->WorkCounts();
    return counts.waiting + counts.failed > 0;
}

void BackgroundRendering::Request() {
    ZL_LOG_DEBUG(kBackgroundRenderingCategory) << "background rendering: singing request";
    AudioControl::GetInstance()->RequestBackgroundSinging();
}

// ==== While the service cannot be reached

int BackgroundRendering::RetryDelayMs(int attempt, int first_ms) {
    int delay = first_ms;
    for (int i = 0; i < attempt && delay < kLongestRetryMs; ++i) {
        delay *= 2;
    }
    return std::min(delay, kLongestRetryMs);
}

int BackgroundRendering::RemainingRetryMs() const {
    return retry_timer_->isActive() ? retry_timer_->remainingTime() : -1;
}

void BackgroundRendering::PlanRetry() {
    if (!active_ || !IsEnabled()) {
        return;
    }
    const int delay = RetryDelayMs(attempt_, first_retry_ms_);
    ++attempt_;
    retry_timer_->start(delay);
    emit SnRetryPlanned(delay);
}

void BackgroundRendering::OnRetryDue() {
    if (!active_ || !IsEnabled() || !RenderProgress::GetInstance()->IsServiceUnreachable()) {
        return;
    }
    Request();
    // Planned now rather than on the next failure: a request that never reaches the service
    // (a token being refreshed) must not end the retries.
    PlanRetry();
}

void BackgroundRendering::OnServiceReady() {
    if (connect_timer_->isActive()) {
        OnConnectOver();
        return;
    }
    if (!active_ || !IsEnabled() || !RenderProgress::GetInstance()->IsServiceUnreachable()) {
        return;
    }
    ZL_LOG_DEBUG(kBackgroundRenderingCategory) << "background rendering: the service is connected again";
    attempt_ = 0;
    retry_timer_->stop();
    Request();
    PlanRetry();
}

void BackgroundRendering::RetryNow() {
    attempt_ = 0;
    retry_timer_->stop();
    // Sent at once, the request would find the connection still waiting out its back-off after
    // the outage and fail again: it goes once the provider says the service is connected.
    connect_timer_->start();
    emit ModelProvider::GetInstance()->SnReqRenderingByWorkRendering(
        WorkRenderingRequestEvent(WorkRenderingRequestEvent::kConnect));
    emit SnConnecting(true);
}

bool BackgroundRendering::IsConnecting() const { return connect_timer_->isActive(); }

void BackgroundRendering::OnConnectOver() {
    connect_timer_->stop();
    emit SnConnecting(false);
    Request();
    if (RenderProgress::GetInstance()->IsServiceUnreachable()) {
        PlanRetry();
    }
}

void BackgroundRendering::StopRetries() {
    attempt_ = 0;
    retry_timer_->stop();
}

}  // namespace zerlin
