#pragma once
#include <QWidget>

class QPushButton;

namespace zerlin {

class PianoState;

/// The strip above the key column, beside the time ruler, holding the quantize button.
/// A child of the piano view; GUI thread only.
class PianoCornerWidget final : public QWidget {
    Q_OBJECT
public:
    explicit PianoCornerWidget(PianoState* controller, QWidget* parent = nullptr);

    QPushButton* quantize_button() const { return quantize_btn_; }

private:
    PianoState* controller_;
    QPushButton* quantize_btn_ = nullptr;
};

}  // namespace zerlin
