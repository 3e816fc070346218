/*
 * Registers itself with glog on construction, copies the severity and text of each message it is
 * sent into a list, and unregisters on destruction. The queries search or copy that list. A single
 * mutex guards it, since messages can arrive from other threads while a test is reading.
 */
#pragma once
// Records the engine library's glog lines while in scope, so tests can check what was logged.
#include <glog/logging.h>

#include <mutex>
#include <string>
#include <vector>

namespace zerlin::test {

class LogCapture : public google::LogSink {
public:
    // glog keeps the bare pointer and does not own the sink, so the destructor must remove it, and
    // the object cannot be copied.
    LogCapture() { google::AddLogSink(this); }
    ~LogCapture() override { google::RemoveLogSink(this); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    using google::LogSink::send;
    void send(google::LogSeverity severity, const char*, const char*, int,
              const google::LogMessageTime&, const char* message, size_t length) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // The message is not guaranteed to end in a null character, so the length decides where
        // the text stops.
        lines_.push_back({severity, std::string(message, length)});
    }

    /// True when a line of that severity contains `text`.
    bool Contains(google::LogSeverity severity, const std::string& text) const {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Line& line : lines_) {
            if (line.severity == severity && line.text.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    bool Empty() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_.empty();
    }
    std::vector<std::string> Texts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> texts;
        for (const Line& line : lines_) texts.push_back(line.text);
        return texts;
    }

private:
    struct Line {
        google::LogSeverity severity;
        std::string text;
    };
    // Mutable so that the const queries can lock it.
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace zerlin::test
