#pragma once
#include <QString>
#include <QWidget>

#include <memory>

class QPlainTextEdit;

namespace zerlin {

/// A read-only log window: messages appended line by line, the newest always in view, the text
/// cleared once it grows past 4096 characters. GUI thread.
class AppLogMonitorWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxKeptChars = 4096;

    explicit AppLogMonitorWidget(QWidget* parent = nullptr);
    ~AppLogMonitorWidget() override;

    /// Clears a text longer than 4096 characters, appends `text` and a line break, repaints at
    /// once and scrolls to the last line.
    void AppendMessage(const QString& text);

    QPlainTextEdit* log_text() const;

private:
    struct Form;
    std::unique_ptr<Form> ui_;
};

}  // namespace zerlin
