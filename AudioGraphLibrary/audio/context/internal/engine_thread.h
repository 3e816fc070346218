#pragma once

namespace audio {

/// True on the engine's thread (JUCE's message thread, which is the GUI thread here); otherwise
/// logs that `operation` was refused. Graph, transport and device calls begin with it.
bool OnEngineThread(const char* operation);

}  // namespace audio
