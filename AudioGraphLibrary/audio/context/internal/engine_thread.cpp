/*
 * Tests for the current JUCE message thread; with no message manager in existence, the call is
 * refused and logged too.
 */
#include "audio/context/internal/engine_thread.h"

#include <glog/logging.h>
#include <juce_events/juce_events.h>

namespace audio {

bool OnEngineThread(const char* operation) {
    if (juce::MessageManager::existsAndIsCurrentThread()) {
        return true;
    }
    LOG(ERROR) << operation << " refused: called off the engine thread";
    return false;
}

}  // namespace audio
