// Rendering events as values, and as they cross threads on queued connections.
#include <gtest/gtest.h>

#include <optional>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "ai/engine/fragment_feature.h"
#include "models/rendering/work_rendering_request_event.h"
#include "models/rendering/work_rendering_response_event.h"

namespace {

using zerlin::FragmentFeature;
using zerlin::WorkRenderingRequestEvent;
using zerlin::WorkRenderingResponseEvent;

// Checks rendering events as plain values and as arguments of queued signals. EventSender has one
// signal per event type, so a worker thread can emit both while a receiver on the test's thread
// stores copies. The smaller tests cover type names, parameter overwriting, registration by name,
// and a fragment copied out of a QVariant. The threaded test emits the request first and the
// response second and ends its event loop on the response, so both have arrived when the loop
// ends.
class EventSender : public QObject {
    Q_OBJECT
signals:
    void SnRequest(const zerlin::WorkRenderingRequestEvent& event);
    void SnResponse(const zerlin::WorkRenderingResponseEvent& event);
};

// Covers types 0 to 6 and one value on either side of that range; 7 and -1 must both give the
// fallback name.
TEST(RenderingEvents, TypeNamesAndUnknownTypes) {
    const std::pair<int, const char*> names[] = {
        {0, "歌声合成"}, {1, "获取参数"}, {2, "跳转进度"}, {3, "更换Url"},
        {4, "打断任务"}, {5, "释放资源"}, {6, "连接服务"}, {7, "无"},     {-1, "无"},
    };
    for (const auto& [type, name] : names) {
        EXPECT_EQ(WorkRenderingRequestEvent(type).GetTypeName(), QString::fromUtf8(name)) << type;
    }
}

TEST(RenderingEvents, SetParamKeepsTheLastValue) {
    WorkRenderingRequestEvent seek(WorkRenderingRequestEvent::kSeek);
    EXPECT_TRUE(seek.params().isEmpty());
    seek.SetParam("play_pos", 1.5);
    // The first call used the literal key and this one the constant. A single entry afterwards
    // proves that they are the same key and that the later value replaced the earlier.
    seek.SetParam(WorkRenderingRequestEvent::kPlayPos, 2.5);
    ASSERT_EQ(seek.params().size(), 1);
    EXPECT_EQ(seek.params().value("play_pos").toDouble(), 2.5);
}

TEST(RenderingEvents, TypesAreRegisteredByName) {
    for (const char* name : {"zerlin::WorkRenderingRequestEvent", "zerlin::WorkRenderingResponseEvent",
                             "zerlin::FragmentFeature"}) {
        EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;
    }
}

TEST(RenderingEvents, TargetFragmentCopiedOutIsIndependent) {
    auto queued = std::make_shared<FragmentFeature>();
    queued->set_hash_id(11);
    WorkRenderingRequestEvent failure(WorkRenderingRequestEvent::kInterrupt);
    // Dereferencing puts a fragment value in the event, not the shared pointer, so the receiver
    // cannot change the queued fragment's own fields through it.
    failure.SetParam(WorkRenderingRequestEvent::kTargetFragment, QVariant::fromValue(*queued));

    auto copy = failure.params().value(WorkRenderingRequestEvent::kTargetFragment).value<FragmentFeature>();
    copy.set_hash_id(12);
    copy.SetFade1(0.0, 0.01);
    EXPECT_EQ(queued->hash_id(), 11U);
    EXPECT_EQ(queued->fade_end1(), 0.0);
}

// A worker thread emits; the receiver lives on the test's (GUI) thread, so the connection is queued.
TEST(RenderingEvents, EventsWithAFragmentCrossThreadsIntact) {
    FragmentFeature fragment;
    fragment.syllables() = {zerlin::MakeSilenceSyllable(-40), zerlin::MakeSilenceSyllable(200)};
    // The id needs 48 bits, so passing it through a 32-bit integer anywhere on the way would show
    // up as a mismatch.
    fragment.set_hash_id(0xFEEDBEEFCAFEULL);
    fragment.set_lyric_text(QStringLiteral("你好"));
    fragment.SetFade2(1.0, 1.02);
    fragment.pattern_id().set_pattern_ptr_id(42);
    fragment.pattern_id().set_engine_pattern_id(9);
    auto reply = std::make_shared<ZW::Singing::MetadataReply>();
    reply->add_f0s(220.0F);
    fragment.set_base_metadata_reply(reply);

    EventSender sender;
    QThread worker;
    // With the sender living on the worker, invokeMethod posts the lambda there. Left on this
    // thread, it would run at once, and quit() would be called before exec() and have no effect.
    sender.moveToThread(&worker);

    std::optional<WorkRenderingRequestEvent> got_request;
    std::optional<WorkRenderingResponseEvent> got_response;
    Qt::HANDLE receiving_thread = nullptr;
    QEventLoop loop;
    // Serves as the context object of both connections: Qt runs the lambdas on its thread. Without
    // a context they would run on the emitting thread.
    QObject receiver;
    QObject::connect(&sender, &EventSender::SnRequest, &receiver, [&](const WorkRenderingRequestEvent& e) {
        got_request = e;
        receiving_thread = QThread::currentThreadId();
    });
    QObject::connect(&sender, &EventSender::SnResponse, &receiver, [&](const WorkRenderingResponseEvent& e) {
        got_response = e;
        loop.quit();
    });

    worker.start();
    QMetaObject::invokeMethod(&sender, [&sender, fragment] {
        WorkRenderingRequestEvent request(WorkRenderingRequestEvent::kInterrupt);
        request.SetParam(WorkRenderingRequestEvent::kErrorCode, 23);
        request.SetParam(WorkRenderingRequestEvent::kTargetFragment, QVariant::fromValue(fragment));
        emit sender.SnRequest(request);

        WorkRenderingResponseEvent response(WorkRenderingResponseEvent::kSingingFragmentDone);
        response.SetPatternId(fragment.pattern_id());
        response.SetFragment(fragment.hash_id());
        response.text = QStringLiteral("完成");
        emit sender.SnResponse(response);
    });
    // Only a bound for a hang: the loop ends on the response, which takes seconds under TSan.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    // A QThread must not be destroyed while it runs, so its event loop is ended and the thread
    // joined before the locals go out of scope.
    worker.quit();
    worker.wait();

    // If the timer ended the loop instead of the response, the test stops here rather than reading
    // an empty optional.
    ASSERT_TRUE(got_request.has_value());
    ASSERT_TRUE(got_response.has_value());
    EXPECT_EQ(receiving_thread, QThread::currentThreadId());

    EXPECT_EQ(got_request->params().value(WorkRenderingRequestEvent::kErrorCode).toInt(), 23);
    const QVariant carried = got_request->params().value(WorkRenderingRequestEvent::kTargetFragment);
    // value() on a variant of another type quietly returns a default fragment, so the type is
    // checked first.
    ASSERT_EQ(carried.metaType(), QMetaType::fromType<FragmentFeature>());
    const auto arrived = carried.value<FragmentFeature>();
    EXPECT_EQ(arrived.hash_id(), 0xFEEDBEEFCAFEULL);
    EXPECT_EQ(arrived.lyric_text(), QStringLiteral("你好"));
    EXPECT_EQ(arrived.fade_end2(), 1.02);
    EXPECT_EQ(arrived.pattern_id(), fragment.pattern_id());
    ASSERT_EQ(arrived.syllables().size(), 2);
    EXPECT_EQ(arrived.syllables()[0], fragment.syllables()[0]);
    // The first syllable starts at frame -40, and -40 / 200 = -0.2 s: a fragment may begin before
    // its pattern does.
    EXPECT_DOUBLE_EQ(arrived.GetStartSeconds(), -0.2);
    ASSERT_NE(arrived.base_metadata_reply(), nullptr);
    EXPECT_EQ(arrived.base_metadata_reply()->f0s(0), 220.0F);

    EXPECT_EQ(got_response->type(), 4);
    EXPECT_EQ(got_response->fragment(), 0xFEEDBEEFCAFEULL);
    EXPECT_EQ(got_response->pattern_id().pattern_ptr_id(), 42);
    EXPECT_EQ(got_response->text, QStringLiteral("完成"));
}

}  // namespace

#include "rendering_events_test.moc"
