/*
 * Builds the two-line attribution note as rich-text labels: Link makes escaped anchors, MakeLine
 * wraps each line of HTML in a label, and the constructor stacks both at a fixed size.
 */
#include "view/material/material_license_widget.h"

#include "view/theme/palette.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zerlin {
namespace {

// Both arguments are escaped because they land in HTML, and the two-argument arg() fills both
// markers in one pass, so a "%1F" inside a URL is not taken for a marker.
QString Link(const QString& url, const QString& text) {
    return QStringLiteral("<a href=\"%1\" style=\"color:" THEME_LICENSE_LINK ";text-decoration:underline;\">%2</a>")
        .arg(url.toHtmlEscaped(), text.toHtmlEscaped());
}

QLabel* MakeLine(const QString& html, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(html);
    label->setAlignment(Qt::AlignCenter);
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    label->setStyleSheet(QStringLiteral("color:" THEME_TEXT_PLACEHOLDER ";font-size:11px;background:transparent;"));
    return label;
}

}  // namespace

MaterialLicenseWidget::MaterialLicenseWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("material_license"));
    setFixedSize(502, 86);
    // A QWidget subclass paints a style-sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#material_license{background-color:" THEME_GROOVE ";}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 18, 0, 18);
    layout->setSpacing(6);
    first_ = MakeLine(tr("伴奏素材库由") + Link(QString::fromUtf8(kProviderUrl), QString::fromUtf8(kProviderName)) +
                          tr("提供，仅供交流学习使用，"),
                      this);
    second_ = MakeLine(tr("如需将作品上传至平台请查看") + Link(QString::fromUtf8(kLicenseUrl), tr("《授权文档》")), this);
    layout->addWidget(first_);
    layout->addWidget(second_);
}

}  // namespace zerlin
