// The host link on the loopback address: a fake plug-in connects, sends commands and reads the
// engine's blocks.
#include "audio/link/host_link.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "audio/nodes/peak_limiter_node.h"
#include "audio/support/audio_files.h"
#include "audio/support/engine_fixture.h"
#include "audio/support/log_capture.h"

namespace {

using audio::VstConnection;
using audio::test::EngineTest;
using namespace std::chrono_literals;

/// A plug-in on the other end of the link.
class FakePlugin {
public:
    explicit FakePlugin(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The outcome is kept, not asserted, because a constructor cannot return it; Link() checks
        // it through connected().
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~FakePlugin() { Close(); }
    bool connected() const { return connected_; }
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
            // Marks the socket as closed, so the destructor does not close the same descriptor
            // number again after a test has called Close() itself.
            fd_ = -1;
        }
    }
    // Separate from Send() so that a test can declare a length and send no payload. The length
    // counts bytes. MSG_NOSIGNAL makes a send to a closed connection return an error instead of
    // raising SIGPIPE, which would end the test process.
    void SendHeader(uint32_t magic, uint32_t length) {
        uint32_t header[2] = {magic, length};  // little-endian machine
        ::send(fd_, header, sizeof header, MSG_NOSIGNAL);
    }
    void Send(const std::string& text) {
        SendHeader(VstConnection::kHeader, static_cast<uint32_t>(text.size()));
        ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
    }
    /// The payload of the next frame within `wait`, or nothing.
    std::optional<std::vector<float>> ReadBlock(std::chrono::milliseconds wait) {
        uint32_t header[2];
        // A timeout, a closed connection and a wrong magic number all give nothing. Header and
        // payload each get the full `wait`, so a call can last up to about twice that.
        if (!ReadExactly(header, sizeof header, wait) || header[0] != VstConnection::kHeader) {
            return std::nullopt;
        }
        // The header gives bytes, so 2048 means 512 floats.
        std::vector<float> samples(header[1] / sizeof(float));
        if (!ReadExactly(samples.data(), header[1], wait)) {
            return std::nullopt;
        }
        return samples;
    }
    /// True when the engine closed the connection within `wait`.
    bool ClosedByPeer(std::chrono::milliseconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        char byte;
        while (std::chrono::steady_clock::now() < until) {
            pollfd ready{fd_, POLLIN, 0};
            // Polling in 20 ms slices keeps recv from blocking and lets the loop look at its
            // deadline again.
            if (::poll(&ready, 1, 20) > 0) {
                const ssize_t got = ::recv(fd_, &byte, 1, 0);
                // Zero bytes is an orderly close, and an error such as a reset counts as closed
                // too. A data byte is thrown away and the wait goes on, so this call eats into
                // frames not yet read.
                if (got == 0 || (got < 0 && errno != EINTR)) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    // TCP may deliver a frame in pieces, so the loop advances `bytes` until `size` reaches zero. A
    // close or an error fails at once, a silent peer at the deadline. A size of zero succeeds
    // without reading.
    bool ReadExactly(void* into, size_t size, std::chrono::milliseconds wait) {
        auto* bytes = static_cast<char*>(into);
        const auto until = std::chrono::steady_clock::now() + wait;
        while (size > 0 && std::chrono::steady_clock::now() < until) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0) {
                continue;
            }
            const ssize_t got = ::recv(fd_, bytes, size, 0);
            if (got <= 0) {
                return false;
            }
            bytes += got;
            size -= static_cast<size_t>(got);
        }
        return size == 0;
    }

    int fd_ = -1;
    bool connected_ = false;
};

class HostLinkTest : public EngineTest {
protected:
    void SetUp() override {
        // The link flags are reached through free functions, not through an engine object, so they
        // would carry over from one test to the next.
        audio::link::ResetFlags();
        // Port 0 lets the system choose a free port, which the tests then ask the limiter for. It
        // is set before the base SetUp, after which the limiter is already in the graph.
        audio::PeakLimiterNode::useLinkPort(0);
        EngineTest::SetUp();
        // The limiter is the processor of the master node; the cast would give null if another
        // kind of node stood there.
        limiter = dynamic_cast<audio::PeakLimiterNode*>(
            context->getGraph()
                .getNodeForId(juce::AudioProcessorGraph::NodeID{static_cast<juce::uint32>(audio::sdk::getMasterNodeId())})
                ->getProcessor());
        // The hooks only record what they are told, so the tests can check the number and the
        // order of the calls.
        audio::hooks::dawSeek = [this](double s) { seeks.push_back(s); };
        audio::hooks::dawPlay = [this] { events.push_back("play"); };
        audio::hooks::dawStop = [this] { events.push_back("stop"); };
        audio::hooks::dawConnection = [this](bool on) { events.push_back(on ? "linked" : "unlinked"); };
    }
    void TearDown() override {
        // The engine goes first, while the hooks and the vectors they write to still exist. The
        // hooks capture `this` and must be cleared before the fixture is destroyed.
        EngineTest::TearDown();
        audio::hooks::dawSeek = nullptr;
        audio::hooks::dawPlay = nullptr;
        audio::hooks::dawStop = nullptr;
        audio::hooks::dawConnection = nullptr;
        // Puts the regular port back, since the setting outlives this fixture.
        audio::PeakLimiterNode::useLinkPort(audio::IpcServer::kPort);
        audio::link::ResetFlags();
    }
    /// Runs the message pump until `done` or a second passes.
    template <typename F>
    bool PumpUntil(F done) {
        // The limit is two seconds. `done` is called repeatedly and once more at the end, so it
        // must not change anything.
        const auto until = std::chrono::steady_clock::now() + 2s;
        while (!done() && std::chrono::steady_clock::now() < until) {
            // The test's own thread has to dispatch the engine's messages; sleeping alone would
            // not run them.
            context->dispatchMessages();
            std::this_thread::sleep_for(2ms);
        }
        return done();
    }
    std::unique_ptr<FakePlugin> Link() {
        auto plugin = std::make_unique<FakePlugin>(limiter->getLinkPort());
        EXPECT_TRUE(plugin->connected());
        // A TCP connect can succeed before the engine has accepted the connection, so being
        // connected is not enough; the engine's own flag must be up as well.
        EXPECT_TRUE(PumpUntil([] { return audio::link::IsLinked(); }));
        return plugin;
    }
    size_t Count(const std::string& event) const { return static_cast<size_t>(std::count(events.begin(), events.end(), event)); }

    audio::PeakLimiterNode* limiter = nullptr;
    std::vector<double> seeks;
    std::vector<std::string> events;
};

TEST_F(HostLinkTest, SeekTakesTheLastTokenAndIgnoresWhatIsNoNumber) {
    ASSERT_GT(limiter->getLinkPort(), 0);
    auto plugin = Link();
    struct Case {
        const char* text;
        std::optional<double> seek;
    };
    // Two spaces do not hide the number, but a trailing space leaves an empty last token, which
    // reads as 0. "3abc" gives its leading 3, while nan and inf cause no seek at all.
    const Case cases[] = {{"SEEK 12.5", 12.5}, {"SEEK  12.5", 12.5}, {"SEEK 12.5 ", 0.0},
                          {"SEEK nan", std::nullopt}, {"SEEK inf", std::nullopt}, {"SEEK 3abc", 3.0},
                          {"HELLO", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        seeks.clear();
        plugin->Send(c.text);
        plugin->Send("SEEK 99");  // a marker: everything before it has been handled
        // Commands on one connection are handled in order, so when 99 shows up, a seek from the
        // case itself is already recorded.
        ASSERT_TRUE(PumpUntil([&] { return !seeks.empty() && seeks.back() == 99.0; }));
        if (c.seek) {
            // The case's own seek and the marker; a case without a seek leaves the marker alone.
            ASSERT_EQ(seeks.size(), 2u);
            EXPECT_EQ(seeks[0], *c.seek);
        } else {
            EXPECT_EQ(seeks.size(), 1u);
        }
    }
}

TEST_F(HostLinkTest, StartAndStopFollowContainmentAndAReconnectResumesAtTheEngineTime) {
    auto plugin = Link();
    EXPECT_EQ(Count("linked"), 1u);
    EXPECT_EQ(Count("stop"), 1u);  // linked while the host was stopped
    plugin->Send("RESTARTED");  // contains START
    ASSERT_TRUE(PumpUntil([&] { return Count("play") == 1; }));
    EXPECT_TRUE(audio::link::IsHostPlaying());
    plugin->Send("START STOP");  // START wins
    // Gives the test something to wait for after "START STOP". Had that text counted as a stop,
    // play would still be 1 when the second stop is seen.
    plugin->Send("STOPPED");
    ASSERT_TRUE(PumpUntil([&] { return Count("stop") == 2; }));
    EXPECT_EQ(Count("play"), 2u);
    plugin->Send("START");
    ASSERT_TRUE(PumpUntil([&] { return Count("play") == 3; }));

    plugin->Close();
    ASSERT_TRUE(PumpUntil([&] { return Count("unlinked") == 1; }));
    EXPECT_TRUE(audio::link::IsHostPlaying());  // survives the disconnection
    // Moves the engine while no plug-in is linked, so the 4.25 sent on reconnecting must come from
    // the engine's current time.
    audio::sdk::seek(4.25);
    // Drops earlier seeks, so the count of one below concerns the reconnect alone.
    seeks.clear();
    auto again = Link();
    ASSERT_TRUE(PumpUntil([&] { return Count("play") == 4; }));
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(seeks[0], 4.25);
    EXPECT_EQ(events.back(), "play");  // the seek first, then play
}

TEST_F(HostLinkTest, OnlyOnePluginIsServedAtATime) {
    auto first = Link();
    FakePlugin second(limiter->getLinkPort());
    // The second connect itself may succeed, so the refusal is looked for as a close by the
    // engine.
    EXPECT_TRUE(second.ClosedByPeer(2s));
    // The first plug-in must still be served after the second was turned away.
    first->Send("SEEK 1");
    EXPECT_TRUE(PumpUntil([&] { return !seeks.empty(); }));
}

TEST_F(HostLinkTest, AHugeDeclaredLengthDropsThePeer) {
    auto plugin = Link();
    // Declares 104857600 bytes and sends none of them, so the engine has to drop the peer on the
    // header alone.
    plugin->SendHeader(VstConnection::kHeader, 100u * 1024u * 1024u);
    EXPECT_TRUE(plugin->ClosedByPeer(2s));
    EXPECT_TRUE(PumpUntil([] { return !audio::link::IsLinked(); }));
    // The next plug-in is welcome again.
    auto next = Link();
    EXPECT_TRUE(audio::link::IsLinked());
}

TEST_F(HostLinkTest, BlocksGoOutOnlyWhilePlayingAndTheHostPlayingSilencesTheDevice) {
    Prepare();
    auto plugin = Link();
    // Stopped: nothing is sent.
    Render(block);
    EXPECT_FALSE(plugin->ReadBlock(200ms).has_value());

    const int track = audio::sdk::addTrack(0);
    (void)track;
    audio::sdk::startBeat();
    Render(block);
    const auto sent = plugin->ReadBlock(2s);
    ASSERT_TRUE(sent.has_value());
    // One float per sample position, not one per channel: a block of 512 arrives as 512 values,
    // not 1024.
    EXPECT_EQ(sent->size(), static_cast<size_t>(block));
    // Stops the engine's transport, so that the silence below can only come from the host's
    // playing state.
    audio::sdk::stopBeat();

    // Host playing: the device output is silent even with the transport stopped.
    plugin->Send("START");
    ASSERT_TRUE(PumpUntil([] { return audio::link::IsHostPlaying(); }));
    juce::AudioBuffer<float> out(2, block);
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < block; ++i) {
            // Starts from a level other than zero; a buffer that was already silent would pass
            // without the limiter doing anything.
            out.setSample(c, i, 0.5f);
        }
    }
    juce::MidiBuffer midi;
    limiter->processBlock(out, midi);
    EXPECT_EQ(out.getMagnitude(0, block), 0.0f);
}

TEST_F(HostLinkTest, AnExportSendsNothing) {
    auto plugin = Link();
    audio::test::TempFolder folder;
    ASSERT_TRUE(audio::sdk::exportTracks({audio::sdk::getMasterNodeId()}, {folder.File("mix.wav")}, {}, 2, rate, 16,
                                         0.0, 0.5));
    // The result is not used here; a timeout shows in the next check.
    PumpUntil([&] { return !context->isExporting(); });
    EXPECT_FALSE(context->isExporting());
    // Blocks sent during the export would be waiting in the socket, so reading after it has ended
    // still finds them.
    EXPECT_FALSE(plugin->ReadBlock(200ms).has_value());
}

}  // namespace
