#pragma once
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace audio {

class AISingerNode;
class Fragment;
class GraphPlayer;
class PanoramaNode;
class PeakLimiterNode;

/// The audio engine's single object: the processing graph (master chain, sub-mixers and track
/// chains), the device manager that plays it and the transport that moves its nodes together.
/// Reached only through the flat interface. Its thread is the GUI thread, which it makes JUCE's
/// message thread so that every graph change is rebuilt at once; addFragment, removeFragment and
/// clearFragments may also come from rendering threads.
class AudioContext {
public:
    using Node = juce::AudioProcessorGraph::Node;
    using Connection = juce::AudioProcessorGraph::Connection;

    static constexpr int kSlotCount = 180;
    static constexpr int kSlotsPerMixer = 20;
    static constexpr const char* kNullDeviceSetting = "ZERLIN_AUDIO_DEVICE";

    /// Constructs the instance on first use (GUI thread); null when that fails.
    static AudioContext* getInstance();
    static bool exists();
    /// Calls that may come from other threads hold this shared while they use the instance;
    /// destroy() holds it exclusively, so it never deletes the engine under such a call.
    static std::shared_mutex& lifetimeMutex();

    //==========================================================================
    // Lifetime and devices
    /// Builds the graph on the opened device; false when no device is open.
    bool create();
    /// Sets the engine-stopped flag, waits for calls from other threads to leave, tears the
    /// engine down and deletes the instance.
    void destroy();
    /// Attaches the graph to the device callback and clears the engine-stopped flag.
    bool start();
    /// Detaches it; false when it was not attached.
    bool stop();
    int getSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }
    std::string getCurrentOutputAudioDeviceName() const;

    //==========================================================================
    // Transport
    void startBeat();
    void stopBeat();
    bool isPlaying() const { return playing; }
    void seek(double seconds);
    double getCurrentTime() const;

    //==========================================================================
    // Tracks
    /// Type 0: a singing track. Returns the track id (the head node's id) or -1.
    int addTrack(int type);
    bool removeTrack(int trackId);
    void removeAllTracks();
    int getMasterNodeId() const;
    void setTrackMute(int trackId, bool mute);

    //==========================================================================
    // Singing patterns and fragments
    int64_t addAISingerPattern(int trackId, double realStart, double realEnd, double playStart, double playEnd);
    bool removeAISingerPattern(int trackId, int64_t patternId);
    bool setAISingerPatternRange(int trackId, int64_t patternId, double realStart, double realEnd, double playStart,
                                 double playEnd);
    void MuteAISingerPattern(int trackId, int64_t patternId, bool mute);
    void SetVolumeCurve(int trackId, int64_t patternId, int index, const std::vector<float>& curve);
    int64_t addFragment(int trackId, int64_t patternId, std::shared_ptr<const Fragment> fragment);
    bool removeFragment(int trackId, int64_t patternId, int64_t fragmentId);
    /// A negative track id reaches every singing track; only a negative pattern id clears.
    void clearFragments(int trackId, int64_t patternId);

    //==========================================================================
    // Mixing
    void setMasterVolume(float volume);
    void setPeakLimiterEnabled(bool enabled);
    void setAISingerTrackVolume(int trackId, float volume);
    void setAISingerSourceVolume(int trackId, float volume);
    void setAISingerPanorama(int trackId, float pan);

    /// The graph itself, for rendering it outside the device (export, tests). GUI thread.
    juce::AudioProcessorGraph& getGraph() { return *graph; }

private:
    struct TrackChain {
        std::vector<Node::Ptr> nodes;  // signal order; the head first
        std::vector<Connection> connections;
        int leftSlot = -1;
        int rightSlot = -1;
    };

    AudioContext();
    ~AudioContext();

    bool initAudioDeviceManager(int inputs, int outputs);
    void logDeviceInfo() const;
    void initialiseGraph();
    std::pair<int, int> getConnectingChannels();
    bool connect(Node::Ptr from, int fromChannel, Node::Ptr to, int toChannel, TrackChain* chain = nullptr);
    void commitGraph();
    /// Head node of the singing track with that id; null for any other id, whatever node has it.
    juce::ReferenceCountedObjectPtr<Node> findSingerHead(int trackId) const;
    AISingerNode* singerOf(const Node::Ptr& head) const;
    PeakLimiterNode* limiterOf() const;
    /// The chain's node of class T, or null.
    template <typename T>
    T* findChainNode(int trackId) const;

    static std::atomic<AudioContext*> instance;

    std::unique_ptr<juce::AudioProcessorGraph> graph;
    std::unique_ptr<GraphPlayer> player;
    std::unique_ptr<juce::AudioDeviceManager> deviceManager;

    Node::Ptr masterMixerNode;
    Node::Ptr masterGainNode;
    Node::Ptr limiterNode;
    Node::Ptr audioOutputNode;
    std::vector<Node::Ptr> subMixers;
    std::array<bool, kSlotCount> connectState{};

    // Changed on the GUI thread; rendering threads look heads up under tracksMutex.
    mutable std::mutex tracksMutex;
    std::map<Node*, TrackChain> aiSingerTracks;

    bool started = false;
    bool playing = false;
    bool deviceReady = false;
    int channelCount = 2;
    std::atomic<int> sampleRate{44100};  // read by rendering threads
    int sampleFormat = 3;
    std::string deviceName;
};

}  // namespace audio
