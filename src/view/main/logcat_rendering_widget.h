#pragma once
#include <QWidget>

class QPlainTextEdit;

namespace zerlin {

/// A read-only view of rendering log lines. Holds the lines since it last cleared itself: it
/// clears a text longer than 4096 characters before appending. GUI thread only; connect log
/// sources to its slot queued or automatic.
class LogcatRenderingWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxChars = 4096;

    explicit LogcatRenderingWidget(QWidget* parent = nullptr);

    QPlainTextEdit* logcat_et() const { return logcat_et_; }

public slots:
    void SlReceiveRenderingLog(QString line);

private:
    QPlainTextEdit* logcat_et_ = nullptr;
};

}  // namespace zerlin
