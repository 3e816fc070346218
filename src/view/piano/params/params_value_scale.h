#pragma once
#include <QWidget>

#include "view/piano/params/params_types.h"

class QLabel;

namespace zerlin {

/// The value scale left of a parameter panel's canvas: the curve's top and bottom images, or
/// the pitch trend's "+10" and "-10". Owned by its panel; GUI thread only.
class ParamsValueScale final : public QWidget {
    Q_OBJECT
public:
    explicit ParamsValueScale(QWidget* parent = nullptr);

    /// Energy and volume show their images; other types leave the labels as they are.
    void SetType(CurveType type);
    void SetRapType();

    QLabel* up_label() const { return up_label_; }
    QLabel* down_label() const { return down_label_; }

private:
    QLabel* up_label_;
    QLabel* down_label_;
};

/// The thin strip under a parameter panel. No behaviour.
class BottomBarWidget final : public QWidget {
    Q_OBJECT
public:
    explicit BottomBarWidget(QWidget* parent = nullptr);
};

}  // namespace zerlin
