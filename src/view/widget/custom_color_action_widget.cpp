/*
 * Builds the colour grid that a menu embeds: two schemes read from TrackColorPalette, a radio
 * button per colour, and a flat button below them. The constructor does all the work; afterwards
 * the widget only reports, sending changeColor with the picked colour string or clickMore, and
 * leaves applying the colour to whoever is connected. Button ids equal list positions, which ties
 * a click back to its colour.
 */
#include "view/widget/custom_color_action_widget.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "view/theme/palette.h"
#include "works/bean/track_color_palette.h"

namespace zerlin {

namespace {

// Four swatches of 15 px and three gaps of 13 px take 99 px, which just fits the 100 px that the
// side margins leave of the 120 px width.
constexpr int kColumns = 4;

QLabel* SchemeLabel(const QString& object_name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    label->setFixedHeight(22);
    label->setStyleSheet(
        QStringLiteral("color:" THEME_TEXT_LABEL ";\nfont-size:10px;\nmargin-left:4px;\nbackground-color:transparent;"));
    return label;
}

// The colour fills the indicator in each state, so the states differ by their border alone. With a
// 1 px border the 13 px indicator grows to 15 px, the maximum size set on the button.
QString ButtonStyleSheet(const QString& color) {
    return QStringLiteral(
               "QRadioButton{background-color:" THEME_TRANSPARENT ";}"
               "QRadioButton::indicator{width:13px;height:13px;background-color:%1;border:none;}"
               "QRadioButton::indicator:unchecked:hover{background-color:%1;border:1px solid " THEME_OUTLINE_HOVER ";}"
               "QRadioButton::indicator:checked{background-color:%1;border:1px solid white;}")
        .arg(color);
}

}  // namespace

CustomColorActionWidget::CustomColorActionWidget(const QString& current_color, QMenu* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("zerlin__CustomColorActionWidget"));
    setFixedSize(120, 270);
    setProperty("modal", false);
    setWindowTitle(QStringLiteral("CustomColorActionWidget"));
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("zerlin::CustomColorActionWidget::title{\n\theight: 30px;\n\tbackground: "
                                 THEME_HEAD_BAR ";\n\tborder-radius: 4px 4px 0px 0px;\n\tfont-size: 12px;\n\tcolor: white;\n}"));

    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(2);
    layout->setContentsMargins(10, 5, 10, 5);

    const QString label_names[] = {QStringLiteral("label"), QStringLiteral("label_2")};
    const QString label_texts[] = {tr("配色方案1"), tr("配色方案2")};
    const QString grid_names[] = {QStringLiteral("color_grid_layout1_"), QStringLiteral("color_grid_layout2_")};
    for (int scheme = 0; scheme < 2; ++scheme) {
        layout->addWidget(SchemeLabel(label_names[scheme], label_texts[scheme], this), 0, Qt::AlignLeft);
        auto* grid = new QGridLayout();
        grid->setObjectName(grid_names[scheme]);
        grid->setHorizontalSpacing(13);
        grid->setVerticalSpacing(10);
        layout->addLayout(grid);

        auto* group = new QButtonGroup(this);
        group->setExclusive(true);
        const QStringList colors = TrackColorPalette::GetInstance()->GetColorList(scheme == 1);
        for (int i = 0; i < colors.size(); ++i) {
            auto* button = new QRadioButton(this);
            button->setObjectName(QStringLiteral("color_%1_%2").arg(scheme + 1).arg(i));
            button->setMaximumSize(15, 15);
            button->setStyleSheet(ButtonStyleSheet(colors.at(i)));
            // Filled row by row: colour 6 goes to row 1, column 2.
            grid->addWidget(button, i / kColumns, i % kColumns);
            group->addButton(button, i);
            // An exact string comparison: a colour spelt in another letter case does not match,
            // and without a match the scheme starts with nothing checked.
            button->setChecked(colors.at(i) == current_color);
        }
        // idClicked reports the user's clicks and not setChecked, so building the grid emits
        // nothing. The lambda keeps its own copy of the list, since the local one ends with this
        // pass of the loop.
        connect(group, &QButtonGroup::idClicked, this,
                [this, colors](int id) { emit changeColor(colors.value(id)); });
    }

    auto* more = new QPushButton(tr("更多颜色"), this);
    more->setObjectName(QStringLiteral("more_bt_"));
    more->setFixedHeight(18);
    more->setStyleSheet(QStringLiteral("color:white;\nfont-size:10px;\nbackground-color:transparent;"));
    more->setFlat(true);
    more->setIconSize(QSize(0, 0));
    more->setDefault(false);
    layout->addWidget(more, 0, Qt::AlignRight);
    connect(more, &QPushButton::clicked, this, &CustomColorActionWidget::clickMore);
}

}  // namespace zerlin
