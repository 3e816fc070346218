#pragma once
// The engine library logs through glog (source file and line on every line).

namespace zerlin {

/// Sends the engine library's log to standard error. Safe to call more than once;
/// only the first call takes effect. Call from the thread that starts the process.
void InitEngineLog(const char* program_name);

}  // namespace zerlin
