#pragma once
#include <QRect>
#include <QWidget>

namespace zerlin {

/// The marker-lane guide overlay. This form keeps its anchor but shows no bubble yet:
/// StartGuide closes the overlay at once. GUI thread only.
class MarkGuideWidget final : public QWidget {
    Q_OBJECT
public:
    explicit MarkGuideWidget(QWidget* parent = nullptr);

    /// `anchor` in the parent's coordinates.
    void StartGuide(QRect anchor);
    QRect anchor() const { return anchor_; }

private:
    QRect anchor_;
};

}  // namespace zerlin
