#pragma once

#include <cstdint>

#include <QMetaType>
#include <QString>

#include "works/bean/pattern_id.h"

namespace zerlin {

/// An answer of the rendering provider. Replies do not name their request: receivers tell them
/// apart by type, pattern id and fragment hash id. A plain value emitted on the provider's and the
/// workers' threads and received queued on the GUI thread.
class WorkRenderingResponseEvent {
public:
    enum Type : int32_t {
        kAccepted = 0,                  // a singing or parameter request is being worked on
        kHandled = 1,                   // the pending request is over
        kInterrupted = 2,               // the user interrupted rendering
        kReleased = 3,                  // everything was released
        kSingingFragmentDone = 4,       // pattern id + fragment: its audio is in the engine
        kParameterFragmentDone = 5,     // pattern id + fragment: its parameters are in the work
        kSingingIdle = 6,               // no singing fragment waits or runs
        kParameterIdle = 7,             // no parameter fragment waits or runs
        kFailed = 8,                    // text: why
        kFailureNotice = 9,             // flag + text, for repeated service failures
        kServiceReady = 10,             // the synthesis service is connected again (after a lost
                                        // connection or a connect request)
    };

    /// The default (−1) is no reply.
    explicit WorkRenderingResponseEvent(int32_t type = -1) : type_(type) {}

    void SetFlag(int32_t flag) { flag_ = flag; }
    void SetPatternId(const PatternID& id) { pattern_id_ = id; }
    /// The delivered fragment's hash id.
    void SetFragment(uint64_t hash_id) { fragment_ = hash_id; }

    int32_t type() const { return type_; }
    int32_t flag() const { return flag_; }
    const PatternID& pattern_id() const { return pattern_id_; }
    uint64_t fragment() const { return fragment_; }

    /// A message for the user (replies 8 and 9); assigned directly.
    QString text;

private:
    int32_t type_;
    int32_t flag_ = 0;
    PatternID pattern_id_;
    uint64_t fragment_ = 0;
};

}  // namespace zerlin

Q_DECLARE_METATYPE(zerlin::WorkRenderingResponseEvent)
