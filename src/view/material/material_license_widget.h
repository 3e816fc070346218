#pragma once
#include <QWidget>

class QLabel;

namespace zerlin {

/// The attribution note under the last accompaniment: who provides the loops and where their
/// licence stands. Its links open in the system browser. GUI thread only.
class MaterialLicenseWidget final : public QWidget {
    Q_OBJECT
public:
    /// Provider name and the two addresses of the deployment.
    static constexpr char kProviderName[] = "泽音素材工坊";
    static constexpr char kProviderUrl[] = "https://music.zerlin.example/provider/materials";
    static constexpr char kLicenseUrl[] = "https://music.zerlin.example/materials/license";

    explicit MaterialLicenseWidget(QWidget* parent = nullptr);

    QLabel* first_line() const { return first_; }
    QLabel* second_line() const { return second_; }
    QSize sizeHint() const override { return {502, 86}; }

private:
    QLabel* first_;
    QLabel* second_;
};

}  // namespace zerlin
