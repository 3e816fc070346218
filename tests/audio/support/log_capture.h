#pragma once
// Collects the engine's glog lines while it lives, to check the messages a failure leaves.
#include <glog/logging.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace audio::test {

class LogCapture : public google::LogSink {
public:
    LogCapture() { google::AddLogSink(this); }
    ~LogCapture() override { google::RemoveLogSink(this); }

    void send(google::LogSeverity severity, const char*, const char*, int, const google::LogMessageTime&,
              const char* message, size_t length) override {
        std::lock_guard<std::mutex> lock(*mutex_);
        lines_.emplace_back(message, length);
        if (severity >= google::GLOG_ERROR) {
            errors_.emplace_back(message, length);
        }
    }

    /// The lines logged at error level or above.
    std::vector<std::string> Errors() const {
        std::lock_guard<std::mutex> lock(*mutex_);
        return errors_;
    }

    bool Contains(const std::string& text) const {
        std::lock_guard<std::mutex> lock(*mutex_);
        for (const auto& line : lines_) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    /// A line that is exactly `text`.
    bool ContainsLine(const std::string& text) const {
        std::lock_guard<std::mutex> lock(*mutex_);
        for (const auto& line : lines_) {
            if (line == text) {
                return true;
            }
        }
        return false;
    }

private:
    // On the heap: a std::mutex is never destroyed as far as ThreadSanitizer can tell, so a capture
    // on the stack where an earlier test's object locked its own mutex before logging inherits that
    // mutex's lock order and shows a lock-order cycle that never existed. A freed block drops it.
    std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
    std::vector<std::string> lines_;
    std::vector<std::string> errors_;
};

}  // namespace audio::test
