/*
 * Builds the two labels at the ends of a parameter panel's scale and swaps what they show when the
 * edited value changes. The curve path puts resource images into them and the trend path puts
 * text; a QLabel holds one or the other, so the latest call decides what is seen. The strip under
 * the panel gets nothing but its fixed look.
 */
#include "view/piano/params/params_value_scale.h"

#include "view/theme/palette.h"

#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#include <glog/logging.h>

namespace zerlin {

namespace {

// The sheet selects by object name, so `name` must equal the label's objectName or the rule
// matches nothing; MakeLabel passes the same string to both.
QString LabelStyle(const QString& name) {
    return QStringLiteral(
               "#%1{\n\tfont-family: 'Times New Roman';\n\tfont-style: normal;\n\tfont-size: 10px;\n\tcolor:" THEME_TEXT ";\n"
               "\tbackground: black;\n\tborder-radius: 2px;\n}")
        .arg(name);
}

QLabel* MakeLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(LabelStyle(name));
    return label;
}

}  // namespace

ParamsValueScale::ParamsValueScale(QWidget* parent)
    : QWidget(parent),
      up_label_(MakeLabel(QStringLiteral("up_label"), this)),
      down_label_(MakeLabel(QStringLiteral("down_label"), this)) {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background-color:" THEME_PANEL_SIDE ";"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(up_label_, 0, Qt::AlignHCenter | Qt::AlignTop);
    // Takes up the spare height, which keeps the labels at the two ends of the scale.
    layout->addStretch();
    layout->addWidget(down_label_, 0, Qt::AlignHCenter | Qt::AlignBottom);
}

void ParamsValueScale::SetType(CurveType type) {
    QString top;
    QString bottom;
    if (type == kCurveEnergy) {
        top = QStringLiteral(":/img/params/power_max");
        bottom = QStringLiteral(":/img/params/power_min");
    } else if (type == kCurveVolume) {
        top = QStringLiteral(":/img/params/volume_max");
        bottom = QStringLiteral(":/img/params/volume_min");
    } else {
        return;
    }
    // The size is in logical pixels: at a ratio of 2.0 the icon is asked for up to 68x32 device
    // pixels, so it stays sharp.
    const qreal ratio = devicePixelRatioF();
    up_label_->setPixmap(QIcon(top).pixmap(QSize(34, 16), ratio));
    down_label_->setPixmap(QIcon(bottom).pixmap(QSize(34, 16), ratio));
}

void ParamsValueScale::SetRapType() {
    LOG(INFO) << "zerlin::ParamsValueScale::SetRapType";
    up_label_->setText(tr("+10"));
    down_label_->setText(tr("-10"));
}

BottomBarWidget::BottomBarWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(20);
    setStyleSheet(QStringLiteral("background-color:" THEME_BASE ";border-top: 1px solid " THEME_BORDER ";"));
}

}  // namespace zerlin
