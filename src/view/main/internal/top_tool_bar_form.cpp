/*
 * Creates the widget tree of a 48-pixel-high tool bar and stores pointers to the parts other code
 * needs. Small helpers make named, sized and styled widgets; Setup uses them to fill a left, a
 * centre and a right group, with expanding spacers between the groups. Object names carry weight
 * here: some style sheets select by them, and the last step of Setup connects slots by them.
 * Ownership follows the Qt parent passed to each helper, so nothing here is deleted by hand.
 */
#include "view/main/internal/top_tool_bar_form.h"

#include "view/theme/palette.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimeEdit>
#include <QWidget>

namespace zerlin {
namespace {

// The THEME_ macros must expand to string literals, since they are joined with their neighbours at
// compile time.
const char kTextStyle[] = "color: " THEME_TEXT ";\nfont-size:14px;\nborder:none;";
// Bare declarations without a selector; field_box in Setup wraps them in "#name{...}" so that only
// the box itself gets the frame.
const char kFieldBoxStyle[] = "background-color:" THEME_BASE ";\nborder-radius:4px;\nborder:1px solid " THEME_BORDER ";";

// The parent owns the new widget. The name has to be plain Latin-1 and should be unique within the
// bar, because style selectors and slot connection find widgets by it.
template <typename T>
T* Make(QWidget* parent, const char* name) {
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Passing the widget to the constructor installs the layout on it, so `on` must not have a layout
// yet. Default-constructed margins are zero and replace the wider ones the style would give.
QHBoxLayout* MakeLayout(QWidget* on, const char* name, int spacing = 0, QMargins margins = {}) {
    auto* layout = new QHBoxLayout(on);
    layout->setObjectName(QString::fromLatin1(name));
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

// Equal minimum and maximum leave a surrounding layout no room to stretch or squeeze the widget.
void FixSize(QWidget* w, int width, int height) {
    w->setMinimumSize(width, height);
    w->setMaximumSize(width, height);
}

// The width is a preferred size, not a minimum: an Expanding spacer takes up spare room and can
// also shrink to nothing when the bar gets narrow. The layout owns the item.
void AddSpacer(QHBoxLayout* layout, int width, int height) {
    layout->addItem(new QSpacerItem(width, height, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

QString Img(const QString& name) { return QStringLiteral("url(:/img/tool_bar/%1)").arg(name); }

/// Normal, hovered and disabled images named after `base`; the checked ones when given.
QString ButtonStyle(const QString& base, const QString& checked = {}, const QString& checked_hover = {}) {
    // For base "undo" the images are undo_default, undo_hover and undo_disable, so all three must
    // exist in the resources under those names.
    QString s = QStringLiteral("QPushButton{border:none;border-image:%1;}"
                               "QPushButton:hover{border-image:%2;}"
                               "QPushButton:disabled{border-image:%3;}")
                    .arg(Img(base + QStringLiteral("_default")), Img(base + QStringLiteral("_hover")),
                         Img(base + QStringLiteral("_disable")));
    // Unlike `base`, the checked names are used whole, with no suffix added. Without a separate
    // hover image the checked one serves for both: "loop_active" stays put under the mouse. The
    // rules come last so that a checked button is not drawn with the plain hover image.
    if (!checked.isEmpty()) {
        s += QStringLiteral("QPushButton:checked{border-image:%1;}QPushButton:checked:hover{border-image:%2;}")
                 .arg(Img(checked), Img(checked_hover.isEmpty() ? checked : checked_hover));
    }
    return s;
}

// Without a focus policy of NoFocus, a click would take the keyboard focus from the widget being
// edited, and later key presses such as Space would go to the button.
QPushButton* MakeButton(QWidget* parent, const char* name, int width, int height, const QString& style,
                        bool checkable) {
    auto* b = Make<QPushButton>(parent, name);
    FixSize(b, width, height);
    b->setStyleSheet(style);
    b->setCheckable(checkable);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QWidget* MakeImage(QWidget* parent, const char* name, int width, int height, const QString& url) {
    auto* w = Make<QWidget>(parent, name);
    FixSize(w, width, height);
    w->setStyleSheet(QStringLiteral("border:none;border-image:%1;").arg(url));
    return w;
}

// The width is only capped, so the field can shrink in its box. Neither a time range nor a display
// format is set, so Qt's defaults hold until the field's user changes them.
QTimeEdit* MakeTimeField(QWidget* parent, const char* name, int max_width) {
    auto* f = Make<QTimeEdit>(parent, name);
    f->setMaximumWidth(max_width);
    f->setStyleSheet(QString::fromLatin1(kTextStyle));
    f->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return f;
}

}  // namespace

// Call once, on a bar that has no layout yet; until then every pointer in the form is null.
// Parents are created before the widgets in them, since each helper needs its parent at
// construction.
void TopToolBarForm::Setup(QWidget* bar) {
    if (bar->objectName().isEmpty()) {
        bar->setObjectName(QStringLiteral("zerlin__TopToolBar"));
    }
    bar->setWindowTitle(QObject::tr("工具栏"));
    bar->resize(1500, 48);
    bar->setMinimumSize(0, 48);
    // 16777215 is Qt's own limit for widget sizes and so means no maximum width; the height stays
    // fixed at 48.
    bar->setMaximumSize(16777215, 48);

    horizontalLayout = MakeLayout(bar, "horizontalLayout");
    tool_container = Make<QFrame>(bar, "tool_container");
    tool_container->setMinimumHeight(48);
    tool_container->setMaximumHeight(48);
    tool_container->setFrameShape(QFrame::StyledPanel);
    tool_container->setFrameShadow(QFrame::Raised);
    // This sheet has no selector and therefore reaches every descendant. Widgets that want a
    // background or border of their own must say so in their own sheet, which takes precedence.
    tool_container->setStyleSheet(QStringLiteral("background-color:" THEME_PANEL_SIDE ";\nborder:none;"));
    horizontalLayout->addWidget(tool_container);
    auto* container_layout = MakeLayout(tool_container, "horizontalLayout_2");

    // Left: the singer-library switch.
    tool_left_widget_ = Make<QWidget>(tool_container, "tool_left_widget_");
    // The side groups take what their buttons need: at their former 259 px each the bar kept the
    // window from fitting a 1280-wide screen.
    tool_left_widget_->setMinimumHeight(30);
    tool_left_widget_->setMaximumHeight(30);
    auto* left_layout = MakeLayout(tool_left_widget_, "horizontalLayout_4", 20, QMargins(16, 0, 0, 0));
    singer_widget_switch_ = Make<QCheckBox>(tool_left_widget_, "singer_widget_switch_");
    FixSize(singer_widget_switch_, 82, 30);
    singer_widget_switch_->setText(QObject::tr("歌手库"));
    // The indicator is shrunk to nothing, so the whole box looks like a toggle button: accent
    // colour while unchecked, base colour while checked.
    singer_widget_switch_->setStyleSheet(QStringLiteral(
        "QCheckBox{font-size:14px;color:" THEME_TEXT ";background-color:" THEME_ACCENT ";border:0.4px solid " THEME_BORDER_WASH ";"
        "border-radius:4px;padding-left:18px;}"
        "QCheckBox::indicator{width:0px;height:0px;}"
        "QCheckBox:checked{background-color:" THEME_BASE ";}"));
    left_layout->addWidget(singer_widget_switch_);
    AddSpacer(left_layout, 40, 20);
    container_layout->addWidget(tool_left_widget_, 0, Qt::AlignCenter);
    AddSpacer(container_layout, 318, 30);

    // Centre: undo and redo, the transport, the song fields.
    tool_center_wdiget_ = Make<QWidget>(tool_container, "tool_center_wdiget_");
    tool_center_wdiget_->setMinimumHeight(30);
    auto* center_layout = MakeLayout(tool_center_wdiget_, "horizontalLayout_5", 12);

    undo_container = Make<QWidget>(tool_center_wdiget_, "undo_container");
    // 68 is two 30-pixel buttons plus the 8-pixel gap between them; another button needs a wider
    // container.
    FixSize(undo_container, 68, 48);
    auto* undo_layout = MakeLayout(undo_container, "horizontalLayout_3", 8);
    undo_btn_ = MakeButton(undo_container, "undo_btn_", 30, 30, ButtonStyle(QStringLiteral("undo")), false);
    redo_btn_ = MakeButton(undo_container, "redo_btn_", 30, 30, ButtonStyle(QStringLiteral("redo")), false);
    undo_layout->addWidget(undo_btn_, 0, Qt::AlignVCenter);
    undo_layout->addWidget(redo_btn_, 0, Qt::AlignVCenter);
    center_layout->addWidget(undo_container);

    play_container = Make<QWidget>(tool_center_wdiget_, "play_container");
    // 122 is four 30-pixel buttons plus one pixel of margin at each side, and 32 is one button
    // plus the same margins. The margins leave the border visible around the buttons.
    FixSize(play_container, 122, 32);
    play_container->setStyleSheet(
        QStringLiteral("#play_container{background-color:" THEME_CONTROL ";\nborder-radius:4px;\nborder:1px solid " THEME_BORDER ";}"));
    auto* play_layout = MakeLayout(play_container, "horizontalLayout_16", 0, QMargins(1, 1, 1, 1));
    // Unchecked shows the start images, checked the pause images. Being checkable, the button
    // flips itself before `clicked` is emitted, so a handler sees the new state, and code that
    // starts or stops playback another way has to set the check state too.
    play_or_pause_btn_ = MakeButton(play_container, "play_or_pause_btn_", 30, 30,
                                    ButtonStyle(QStringLiteral("start"), QStringLiteral("pause_default"),
                                                QStringLiteral("pause_hover")),
                                    true);
    stop_btn_ = MakeButton(play_container, "stop_btn_", 30, 30, ButtonStyle(QStringLiteral("stop")), false);
    record_midi_btn_ = MakeButton(play_container, "record_midi_btn_", 30, 30,
                                  ButtonStyle(QStringLiteral("record_midi"), QStringLiteral("record_midi_active")), true);
    loop_btn_ = MakeButton(play_container, "loop_btn_", 30, 30,
                           ButtonStyle(QStringLiteral("loop"), QStringLiteral("loop_active")), true);
    // The order of this list is the order from left to right.
    for (QPushButton* b : {play_or_pause_btn_, stop_btn_, record_midi_btn_, loop_btn_}) {
        play_layout->addWidget(b);
    }
    center_layout->addWidget(play_container);

    info_container = Make<QWidget>(tool_center_wdiget_, "info_container");
    info_container->setMinimumHeight(48);
    info_container->setMaximumHeight(48);
    auto* info_layout = MakeLayout(info_container, "horizontalLayout_6", 10, QMargins(8, 0, 0, 0));

    // Each field box gets the frame; the widgets in it keep the borderless text look.
    const auto field_box = [&](const char* name, int width, const char* layout_name, int spacing, QMargins margins,
                               QWidget** box) {
        *box = Make<QWidget>(info_container, name);
        FixSize(*box, width, 30);
        (*box)->setAttribute(Qt::WA_StyledBackground);
        (*box)->setStyleSheet(QStringLiteral("#%1{%2}").arg((*box)->objectName(), QString::fromLatin1(kFieldBoxStyle)));
        info_layout->addWidget(*box);
        // The box pointer has been written through `box` by now, so the caller can use the form's
        // field as the parent of the contents, then add them to the returned layout.
        return MakeLayout(*box, layout_name, spacing, margins);
    };
    const auto add_all = [](QHBoxLayout* layout, std::initializer_list<QWidget*> widgets) {
        for (QWidget* w : widgets) {
            layout->addWidget(w);
        }
    };
    const QString arrow = QStringLiteral("url(:/img/dialog/expand_arrow)");

    // The same `layout` variable is reused for each box, so a box must be filled before the next
    // field_box call. The widths are tight: 8 margin, 14 icon, 6 gap and 77 for the time make 105
    // of the 106 pixels.
    QHBoxLayout* layout = field_box("time_show", 106, "horizontalLayout_8", 6, QMargins(8, 0, 0, 0), &time_show);
    widget_8 = MakeImage(time_show, "widget_8", 14, 14, Img(QStringLiteral("time_icon")));
    time_control_ = MakeTimeField(time_show, "time_control_", 77);
    add_all(layout, {widget_8, time_control_});

    // 8 + 14 + 6 + 56 + 6 fills the 90 pixels exactly; widening the field means widening the box.
    layout = field_box("bar_container", 90, "horizontalLayout_10", 6, QMargins(8, 0, 6, 0), &bar_container);
    widget_9 = MakeImage(bar_container, "widget_9", 14, 14, Img(QStringLiteral("beat_icon")));
    beat_control = MakeTimeField(bar_container, "beat_control", 56);
    add_all(layout, {widget_9, beat_control});

    layout = field_box("bpm_container", 75, "horizontalLayout_11", 6, QMargins(8, 0, 0, 0), &bpm_container);
    pushButton = Make<QPushButton>(bpm_container, "pushButton");
    FixSize(pushButton, 14, 14);
    pushButton->setStyleSheet(QStringLiteral("border:none;border-image:%1;").arg(Img(QStringLiteral("bpm_icon"))));
    bpm_edit = Make<QLineEdit>(bpm_container, "bpm_edit");
    bpm_edit->setMaximumWidth(45);
    bpm_edit->setAlignment(Qt::AlignCenter);
    bpm_edit->setStyleSheet(QString::fromLatin1(kTextStyle));
    add_all(layout, {pushButton, bpm_edit});

    // Here too the sum is exact: margin 1, button 25, edit 39, arrow 8 and margin 6 make 79, with
    // no spacing.
    layout = field_box("beat_container", 79, "horizontalLayout_9", 0, QMargins(1, 0, 6, 0), &beat_container);
    metronome_btn = MakeButton(beat_container, "metronome_btn", 25, 28,
                               ButtonStyle(QStringLiteral("metronome"), QStringLiteral("metronome_active")), true);
    beat_edit = Make<QLineEdit>(beat_container, "beat_edit");
    beat_edit->setFixedWidth(39);
    beat_edit->setAlignment(Qt::AlignCenter);
    beat_edit->setStyleSheet(QString::fromLatin1(kTextStyle));
    widget = MakeImage(beat_container, "widget", 8, 4, arrow);
    add_all(layout, {metronome_btn, beat_edit, widget});

    layout = field_box("tone_container", 75, "horizontalLayout_12", 0, QMargins(1, 0, 6, 0), &tone_container);
    tone_edit = Make<QLabel>(tone_container, "tone_edit");
    tone_edit->setMaximumHeight(28);
    tone_edit->setAlignment(Qt::AlignCenter);
    tone_edit->setStyleSheet(QString::fromLatin1(kTextStyle));
    // Only a starting text; it stays until other code sets the label.
    tone_edit->setText(QObject::tr("B大调"));
    widget_2 = MakeImage(tone_container, "widget_2", 8, 4, arrow);
    add_all(layout, {tone_edit, widget_2});

    center_layout->addWidget(info_container);
    container_layout->addWidget(tool_center_wdiget_);
    AddSpacer(container_layout, 317, 15);

    // Right: master fader, material library, export.
    tool_right_widget_ = Make<QWidget>(tool_container, "tool_right_widget_");
    tool_right_widget_->setMinimumHeight(30);
    // Maximum lets the group shrink but not grow beyond its size hint, so spare width goes to the
    // spacers beside the centre.
    tool_right_widget_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto* right_layout = MakeLayout(tool_right_widget_, "horizontalLayout_7", 0, QMargins(0, 0, 15, 0));
    AddSpacer(right_layout, 13, 20);
    widget_3 = Make<QWidget>(tool_right_widget_, "widget_3");
    widget_3->setMinimumHeight(30);
    widget_3->setMaximumHeight(30);
    auto* w3_layout = MakeLayout(widget_3, "horizontalLayout_14");
    mixer_level = Make<QWidget>(widget_3, "mixer_level");
    FixSize(mixer_level, 102, 18);
    mixer_level->setStyleSheet(QStringLiteral("border:none;"));
    // The empty layout is kept on the widget and can be reached through mixer_level->layout() to
    // add the fader.
    MakeLayout(mixer_level, "horizontalLayout_13");
    material_btn = MakeButton(widget_3, "material_btn", 30, 30,
                              ButtonStyle(QStringLiteral("material_btn"), QStringLiteral("material_btn_press")), true);
    export_btn_ = Make<QCheckBox>(widget_3, "export_btn_");
    FixSize(export_btn_, 69, 30);
    export_btn_->setText(QObject::tr("导出"));
    // Not checkable, the box works as a plain push button: it emits `clicked` but never changes
    // state. Its indicator serves only to draw the export icon beside the text.
    export_btn_->setCheckable(false);
    export_btn_->setIconSize(QSize(15, 15));
    export_btn_->setStyleSheet(QStringLiteral(
        "QCheckBox{font-size:14px;color:" THEME_TEXT ";background-color:" THEME_ACCENT ";border-radius:4px;spacing:2px;}"
        "QCheckBox::indicator{width:15px;height:15px;image:url(:/img/tool_bar/export_icon);margin:0px 4px 1px 10px;}"));
    w3_layout->addWidget(mixer_level);
    AddSpacer(w3_layout, 25, 20);
    w3_layout->addWidget(material_btn);
    AddSpacer(w3_layout, 18, 20);
    w3_layout->addWidget(export_btn_);
    right_layout->addWidget(widget_3);
    container_layout->addWidget(tool_right_widget_);

    // Must stay last, because it searches the children that exist at this moment. The slot name
    // joins object name and signal with an underscore, so export_btn_ needs
    // on_export_btn__clicked, with two underscores. Renaming an object breaks its connection
    // without a compile error.
    QMetaObject::connectSlotsByName(bar);
}

}  // namespace zerlin
