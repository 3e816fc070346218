#pragma once
// Shared pieces of the rendering-core tests: fragments the service fake can answer, a recorder of
// what the pipeline emits on the bus, and log capture.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ai/engine/fragment_feature.h"
#include "ai/engine/note_feature.h"
#include "ai/engine/syllable_feature.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "document/model_notice.h"
#include "models/model_provider.h"
#include "models/rendering/singing_queue.h"
#include "models/rendering/work_rendering_provider.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"
#include "works/bean/ai_singer.h"
#include "works/bean/singer_list.h"

namespace zerlin::test {

/// Opening silence, two sung syllables, closing silence: every builder accepts it and the fake
/// answers it. `hash_id` also serves as the cache id.
inline std::shared_ptr<FragmentFeature> MakeSungFragment(quint64 hash_id, int engine_track = -1,
                                                         qint64 engine_pattern = -1, qint64 pattern_ptr = 1) {
    auto sung = [](int frame, int pitch) {
        auto syllable = std::make_shared<SyllableFeature>();
        syllable->notes().append(std::make_shared<NoteFeature>(frame, pitch));
        syllable->phone_ids() = {10, 20, 30};
        return syllable;
    };
    auto fragment = std::make_shared<FragmentFeature>();
    fragment->syllables() = {MakeSilenceSyllable(0), sung(40, 60), sung(120, 62), MakeSilenceSyllable(200)};
    fragment->set_phone_align_model_id("align");
    fragment->set_pitch_model_id("pitch");
    fragment->set_energy_model_id("energy");
    fragment->set_wave_model_id("voice");
    fragment->set_lyric_text(QStringLiteral("啦啦"));
    fragment->set_hash_id(hash_id);
    fragment->set_cache_id(hash_id);
    fragment->pattern_id().set_pattern_ptr_id(pattern_ptr);
    fragment->pattern_id().set_engine_track_id(engine_track);
    fragment->pattern_id().set_engine_pattern_id(engine_pattern);
    return fragment;
}

/// Waits, running the test thread's events, until `done` or the timeout.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

/// Starts the gRPC providers; true once their start signal has come. The signal is sent on the
/// provider's thread: a QSignalSpy would append to its list there, unlocked in this Qt, while the
/// test reads it here, so the signal comes over by a queued call instead.
inline bool InitGrpcAndWait(ModelProvider* bus, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    bool ready = false;
    QObject receiver;
    QObject::connect(bus, &ModelProvider::SnGrpcInitSuccess, &receiver, [&ready] { ready = true; },
                     Qt::QueuedConnection);
    bus->InitGrpcProvider();
    return WaitUntil([&ready] { return ready; }, timeout);
}

/// Puts a singer with that id in the catalogue, then starts the providers with the rendering
/// endpoint at `address` (the service fake on 127.0.0.1); true once the gRPC side is up.
inline bool StartRenderingAgainst(const std::string& address, const QString& singer_id, const QString& singer_name) {
    auto singer = std::make_shared<AISinger>();
    singer->set_id(singer_id);
    singer->set_name(singer_name);
    singer->set_font(QStringLiteral("voice"));
    SingerList::GetInstance()->Append(singer);
    ModelProvider* bus = ModelProvider::GetInstance();
    bus->InitLocalProvider();
    bus->SetSetting(WorkRenderingProvider::kEndpointGroup, WorkRenderingProvider::kEndpointKey,
                    QString::fromStdString(address));
    return InitGrpcAndWait(bus);
}

/// Tells that the current work was opened, as the audio bridge does once the engine holds it: its
/// singing patterns all wait to be sung. The queue is made first so that it hears the notice.
inline void AnnounceOpenedWork() {
    SingingQueue::GetInstance()->Clear();
    CurrentDocument()->Tell({ModelNotice::What::kWorkLoaded});
}

/// Records every rendering reply and request on the bus, on the emitting thread.
// Records the bus's rendering traffic. Provider threads may still be inside a slot while the
// recorder goes out of scope (disconnecting does not wait for them), so the slots keep the log alive.
class BusRecorder {
public:
    BusRecorder() {
        ModelProvider* bus = ModelProvider::GetInstance();
        replies_connection_ = QObject::connect(
            bus, &ModelProvider::SnRepRenderingByWorkRendering, bus,
            [log = log_](const WorkRenderingResponseEvent& reply) {
                std::lock_guard<std::mutex> lock(log->mutex);
                log->replies.push_back(reply);
                log->order.emplace_back(true, log->replies.size() - 1);
            },
            Qt::DirectConnection);
        requests_connection_ = QObject::connect(
            bus, &ModelProvider::SnReqRenderingByWorkRendering, bus,
            [log = log_](const WorkRenderingRequestEvent& request) {
                std::lock_guard<std::mutex> lock(log->mutex);
                log->requests.push_back(request);
                log->order.emplace_back(false, log->requests.size() - 1);
            },
            Qt::DirectConnection);
    }
    ~BusRecorder() {
        QObject::disconnect(replies_connection_);
        QObject::disconnect(requests_connection_);
    }

    std::vector<WorkRenderingResponseEvent> replies() const {
        std::lock_guard<std::mutex> lock(log_->mutex);
        return log_->replies;
    }
    std::vector<int> reply_types() const {
        std::vector<int> types;
        for (const auto& reply : replies()) {
            types.push_back(reply.type());
        }
        return types;
    }
    std::vector<WorkRenderingRequestEvent> requests() const {
        std::lock_guard<std::mutex> lock(log_->mutex);
        return log_->requests;
    }
    /// What was emitted after the last request of `type` (nothing when there was none).
    struct Since {
        std::vector<WorkRenderingRequestEvent> requests;
        std::vector<WorkRenderingResponseEvent> replies;
    };
    Since SinceLast(int type) const {
        std::lock_guard<std::mutex> lock(log_->mutex);
        Since since;
        for (auto it = log_->order.rbegin(); it != log_->order.rend(); ++it) {
            if (it->first) {
                since.replies.insert(since.replies.begin(), log_->replies[it->second]);
            } else if (log_->requests[it->second].type() == type) {
                return since;
            } else {
                since.requests.insert(since.requests.begin(), log_->requests[it->second]);
            }
        }
        return {};
    }

private:
    struct Log {
        std::mutex mutex;
        std::vector<WorkRenderingResponseEvent> replies;
        std::vector<WorkRenderingRequestEvent> requests;
        std::vector<std::pair<bool, size_t>> order;  // (is a reply, index in its list), as emitted
    };
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
    QMetaObject::Connection replies_connection_;
    QMetaObject::Connection requests_connection_;
};

/// Collects the process's Qt log lines while it lives.
class LogCapture {
public:
    LogCapture() {
        Instance().store(this);
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            if (LogCapture* capture = Instance().load()) {
                std::lock_guard<std::mutex> lock(capture->mutex_);
                capture->lines_.append(message);
            }
        });
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        Instance().store(nullptr);
    }
    QStringList lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    bool Contains(const QString& text) const {
        for (const QString& line : lines()) {
            if (line.contains(text)) {
                return true;
            }
        }
        return false;
    }

private:
    static std::atomic<LogCapture*>& Instance() {
        static std::atomic<LogCapture*> instance{nullptr};
        return instance;
    }
    mutable std::mutex mutex_;
    QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

}  // namespace zerlin::test
