/*
 * Lets the user pick, for one parameter panel, what is edited, what is previewed and with which
 * tool, and reports the choices by signal. Menus, buttons and the canvas feed into a few setters
 * that store the choice, bring labels and check marks in line and then emit, so a listener already
 * finds the new state. Curve or pitch trend is tracked separately for the two sides, and the tool
 * separately for rap and normal patterns. The form has to be built before the pickers, which fill
 * its buttons.
 */
#include "view/piano/params/toolbar/params_tool_bar.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>

#include <glog/logging.h>

#include "view/piano/piano_state.h"
#include "view/theme/palette.h"
#include "view/widget/zl_menu.h"
#include "view/widget/menu_edit_obj.h"
#include "works/bean/sing_pattern.h"

namespace zerlin {

namespace {

// Indexed by CurveType, so the order must follow kCurveNone, kCurveEnergy, kCurveVolume. The
// length 3 is repeated in the range checks and in the loop that fills the menus.
const char* const kCurveNames[3] = {" - ", "力度", "音量"};

QString TypeButtonStyle() {
    return QStringLiteral(
        "QPushButton{font-size:10px;color:" THEME_TEXT_CURVE_TYPE ";text-align:left;border:none;background:transparent;}"
        "QPushButton:hover{color:" THEME_TEXT ";}"
        "QPushButton::menu-indicator{image:url(:img/tool_bar/down_arrow);width:8px;height:4px;"
        "subcontrol-position:right center;subcontrol-origin:padding;right:4px;}");
}

// `name` is the stem of the image files: "erase_icon" gives erase_icon_default, erase_icon_hover
// and erase_icon_press. One arg() call replaces all three placeholders.
QString ToolButtonStyle(const QString& name, bool with_disabled) {
    QString style = QStringLiteral(
                        "QPushButton{border:none;border-image:url(:/img/params/%1_default);}"
                        "QPushButton:hover{border-image:url(:/img/params/%1_hover);}"
                        "QPushButton:checked{border-image:url(:/img/params/%1_press);}")
                        .arg(name);
    // Appended last because, among rules of equal weight, the later one wins: a button that is
    // both checked and disabled shows the disabled image.
    if (with_disabled) {
        style += QStringLiteral("QPushButton:disabled{border-image:url(:/img/params/%1_disable);}").arg(name);
    }
    return style;
}

// `type` is the widget class used as selector and must match the class of the button that gets the
// sheet.
QString FramedButtonStyle(const QString& type) {
    return QStringLiteral("%1{border:1px solid " THEME_BORDER ";border-radius:4px;background:" THEME_PANEL_SIDE ";}").arg(type);
}

// The group comes with a horizontal layout installed, so callers can add children through layout()
// at once. Its size is fixed, so the children must fit into it.
QWidget* MakeGroup(const QString& name, QSize size, int spacing, QWidget* parent) {
    auto* group = new QWidget(parent);
    group->setObjectName(name);
    group->setFixedSize(size);
    auto* layout = new QHBoxLayout(group);
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    return group;
}

// A framed box for an icon and a type button: 14 + 2 + 64 = 80 pixels of content inside 98 - 8 =
// 90. The sheet selects by object name so that the border does not spread to the children.
QWidget* MakePicker(const QString& name, QWidget* parent) {
    auto* picker = MakeGroup(name, QSize(98, 20), 2, parent);
    picker->setAttribute(Qt::WA_StyledBackground);
    picker->setStyleSheet(QStringLiteral("#%1{border:1px solid " THEME_BORDER ";border-radius:4px;}").arg(name));
    picker->layout()->setContentsMargins(4, 0, 4, 0);
    return picker;
}

// `name` serves as both the object name and the image's file name, so renaming one renames the
// other.
QPushButton* MakeIcon(const QString& name, QWidget* parent) {
    auto* icon = new QPushButton(parent);
    icon->setObjectName(name);
    icon->setFixedSize(14, 14);
    icon->setFlat(true);
    icon->setIcon(QIcon(QStringLiteral(":/img/params/") + name));
    icon->setIconSize(QSize(14, 14));
    icon->setStyleSheet(QStringLiteral("border:none;background:transparent;"));
    return icon;
}

QPushButton* MakeTypeButton(const QString& name, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFixedSize(64, 16);
    button->setStyleSheet(TypeButtonStyle());
    return button;
}

// The tool buttons are checkable but in no exclusive group. A click on the checked button would
// switch it off; ChooseTool, which runs on every click, sets all three marks again.
QPushButton* MakeToolButton(const QString& name, const QString& image, bool with_disabled, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFixedSize(20, 20);
    button->setCheckable(true);
    button->setStyleSheet(ToolButtonStyle(image, with_disabled));
    return button;
}

}  // namespace

ParamsToolBar::ParamsToolBar(PianoState* controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setMouseTracking(true);
    BuildForm();
    BuildPickers();
    connect(exchange_btn_, &QToolButton::clicked, this, &ParamsToolBar::OnExchangeBtnClicked);
    connect(pen_btn_, &QPushButton::clicked, this, &ParamsToolBar::OnPenButtonClicked);
    connect(erase_btn_, &QPushButton::clicked, this, &ParamsToolBar::OnEraseButtonClicked);
    connect(fader_btn_, &QPushButton::clicked, this, &ParamsToolBar::OnFaderButtonClicked);
    connect(add_params_btn_, &QPushButton::clicked, this, &ParamsToolBar::OnAddParamsButtonClicked);
    connect(params_close_, &QPushButton::clicked, this, &ParamsToolBar::OnCloseButtonClicked);
    // Panels announce added curve choices through this signal as well, so the button's visibility
    // is worked out afresh from the panel count each time. The same test runs once below for the
    // initial state.
    connect(controller_, &PianoState::SnParamsWidgetChanged, this,
            [this] { add_params_btn_->setVisible(controller_->panel_count() < kMaxPanels); });
    // When a switch leaves no pattern open, the bar keeps its present entries and tool.
    connect(controller_, &PianoState::SnSwitchPattern, this, [this] {
        if (controller_->HasPattern()) {
            ApplyPatternKind();
        }
    });
    add_params_btn_->setVisible(controller_->panel_count() < kMaxPanels);
    if (controller_->HasPattern()) {
        ApplyPatternKind();
    }
}

// An index outside 0 to 2 gives an empty string instead of reading past the table.
QString ParamsToolBar::CurveName(CurveType type) {
    return type >= 0 && type < 3 ? QString::fromUtf8(kCurveNames[type]) : QString();
}

QString ParamsToolBar::TrendName() { return QStringLiteral("音高趋势"); }

// RapType() is asked for only once a pattern is known to be open; -1 stands for a normal pattern,
// and no pattern at all counts as not rap.
bool ParamsToolBar::IsRapPatternOpen() const { return controller_->HasPattern() && controller_->RapType() != -1; }

// Each kind of pattern has its own remembered tool, so choosing the eraser in a rap pattern leaves
// the normal pattern's tool alone.
int ParamsToolBar::current_tool() const { return IsRapPatternOpen() ? rap_tool_ : normal_tool_; }

void ParamsToolBar::BuildForm() {
    setObjectName(QStringLiteral("zerlin__ParamsToolBar"));
    setFixedHeight(30);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("widget"));
    strip->setMaximumHeight(30);
    strip->setMouseTracking(true);
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(
        QStringLiteral("#widget{background:" THEME_BASE ";border-top:1px solid " THEME_BORDER ";border-bottom:1px solid " THEME_BORDER ";}"));
    outer->addWidget(strip);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(8, 0, 8, 0);

    // The content is 98 + 12 + 20 + 12 + 98 = 240 pixels wide, within the fixed 248. A wider
    // picker needs a wider group.
    QWidget* left = MakeGroup(QStringLiteral("widget_5"), QSize(248, 28), 12, strip);
    QWidget* edit_picker = MakePicker(QStringLiteral("widget_2"), left);
    edit_picker->layout()->addWidget(MakeIcon(QStringLiteral("edit_icon"), edit_picker));
    edit_type_btn_ = MakeTypeButton(QStringLiteral("edit_type_btn_"), edit_picker);
    edit_picker->layout()->addWidget(edit_type_btn_);
    exchange_btn_ = new QToolButton(left);
    exchange_btn_->setObjectName(QStringLiteral("exchange_btn_"));
    exchange_btn_->setFixedSize(20, 20);
    exchange_btn_->setIcon(QIcon(QStringLiteral(":/img/params/transfer_icon")));
    exchange_btn_->setIconSize(QSize(12, 10));
    exchange_btn_->setStyleSheet(FramedButtonStyle(QStringLiteral("QToolButton")));
    QWidget* preview_picker = MakePicker(QStringLiteral("widget_3"), left);
    preview_picker->layout()->addWidget(MakeIcon(QStringLiteral("preview_icon"), preview_picker));
    preview_type_btn_ = MakeTypeButton(QStringLiteral("preview_type_btn_"), preview_picker);
    preview_picker->layout()->addWidget(preview_type_btn_);
    left->layout()->addWidget(edit_picker);
    left->layout()->addWidget(exchange_btn_);
    left->layout()->addWidget(preview_picker);
    row->addWidget(left);
    row->addItem(new QSpacerItem(200, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    // Three buttons of 20 pixels with no spacing fill the 60 exactly, so a fourth tool means
    // enlarging the group.
    QWidget* tools = MakeGroup(QStringLiteral("widget_4"), QSize(60, 28), 0, strip);
    fader_btn_ = MakeToolButton(QStringLiteral("fader_btn_"), QStringLiteral("fader_icon"), false, tools);
    erase_btn_ = MakeToolButton(QStringLiteral("erase_btn_"), QStringLiteral("erase_icon"), false, tools);
    pen_btn_ = MakeToolButton(QStringLiteral("pen_btn_"), QStringLiteral("edit_icon"), true, tools);
    tools->layout()->addWidget(fader_btn_);
    tools->layout()->addWidget(erase_btn_);
    tools->layout()->addWidget(pen_btn_);
    row->addWidget(tools);
    row->addItem(new QSpacerItem(200, 27, QSizePolicy::Expanding, QSizePolicy::Minimum));

    // As wide as the left group, so that the equal expanding spacers keep the tools centred.
    // Inside, the spacer pushes the buttons to the right edge, where the close button stays when
    // the add button is hidden.
    QWidget* right = MakeGroup(QStringLiteral("widget_6"), QSize(248, 28), 12, strip);
    static_cast<QHBoxLayout*>(right->layout())->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding));
    add_params_btn_ = new QPushButton(right);
    add_params_btn_->setObjectName(QStringLiteral("add_params_btn_"));
    add_params_btn_->setFixedSize(20, 20);
    add_params_btn_->setIcon(QIcon(QStringLiteral(":/img/params/add_window_icon")));
    add_params_btn_->setIconSize(QSize(14, 13));
    add_params_btn_->setStyleSheet(FramedButtonStyle(QStringLiteral("QPushButton")));
    params_close_ = new QPushButton(right);
    params_close_->setObjectName(QStringLiteral("params_close_"));
    params_close_->setFixedSize(20, 20);
    params_close_->setStyleSheet(
        QStringLiteral("QPushButton{border:none;border-image:url(:/img/params/close_params_default);}"
                       "QPushButton:hover{border-image:url(:/img/params/close_params_hover);}"));
    right->layout()->addWidget(add_params_btn_);
    right->layout()->addWidget(params_close_);
    row->addWidget(right);
}

// Fills the caller's group, menu and entry members for one side; the two member pointers say which
// setters its entries call. `initial` indexes `entries` unchecked and so must be 0 to 2.
void ParamsToolBar::BuildPicker(QPushButton* button, CurveType initial, QActionGroup*& group, QMenu*& menu,
                                std::array<QAction*, 3>& entries, QAction*& trend,
                                void (ParamsToolBar::*choose)(CurveType), void (ParamsToolBar::*choose_trend)(bool)) {
    button->setText(CurveName(initial));
    group = new QActionGroup(this);
    group->setExclusive(true);
    menu = new ZLMenu(this, 3, ZLMenu::Lifetime::kKept);
    button->setMenu(menu);
    for (CurveType type = 0; type < 3; ++type) {
        QAction* entry = menu->addAction(CurveName(type));
        entry->setCheckable(true);
        group->addAction(entry);
        entries[type] = entry;
        // `type` is captured by value since the loop variable changes. The connection is to
        // triggered, which setChecked does not emit, so the setters can update the marks without
        // calling themselves again.
        connect(entry, &QAction::triggered, this, [this, type, choose] { (this->*choose)(type); });
    }
    entries[initial]->setChecked(true);
    // The trend entry is created but not yet put into the menu or the group; ShowTrendEntries does
    // that when it is wanted.
    trend = new QAction(TrendName(), this);
    trend->setCheckable(true);
    connect(trend, &QAction::triggered, this, [this, choose_trend](bool checked) { (this->*choose_trend)(checked); });
}

void ParamsToolBar::BuildPickers() {
    // Here a missing pattern falls on the rap side, the reverse of IsRapPatternOpen, where it
    // counts as not rap.
    const bool normal_pattern = controller_->HasPattern() && controller_->RapType() == -1;
    edit_type_ = kCurveEnergy;
    BuildPicker(edit_type_btn_, edit_type_, edit_group_, edit_menu_, edit_entries_, trend_edit_entry_,
                &ParamsToolBar::SetEditParamType, &ParamsToolBar::SetRapEditParamType);
    preview_type_ = kCurveVolume;
    BuildPicker(preview_type_btn_, preview_type_, preview_group_, preview_menu_, preview_entries_,
                trend_preview_entry_, &ParamsToolBar::SetPreviewParamType, &ParamsToolBar::SetRapPreviewParamType);

    if (normal_pattern) {
        ShowTrendEntries(false);
        return;
    }
    // No pattern yet, or a rap pattern: the edit side starts in pitch trend.
    ShowTrendEntries(true);
    SetRapEditParamType(true);
    edit_entries_[kCurveEnergy]->setChecked(false);
    trend_preview_entry_->setChecked(false);
}

// Adds or removes the trend entry on both sides, in the menu and in the exclusive group together:
// the menu makes it visible, the group makes it uncheck the curves. Entries already present are
// skipped, so repeated calls change nothing.
void ParamsToolBar::ShowTrendEntries(bool show) {
    if (show) {
        if (!edit_menu_->actions().contains(trend_edit_entry_)) {
            edit_menu_->addAction(trend_edit_entry_);
            edit_group_->addAction(trend_edit_entry_);
        }
        if (!preview_menu_->actions().contains(trend_preview_entry_)) {
            preview_menu_->addAction(trend_preview_entry_);
            preview_group_->addAction(trend_preview_entry_);
        }
        return;
    }
    edit_menu_->removeAction(trend_edit_entry_);
    edit_group_->removeAction(trend_edit_entry_);
    preview_menu_->removeAction(trend_preview_entry_);
    preview_group_->removeAction(trend_preview_entry_);
    // Out of the group, the entries are no longer unchecked by a curve choice, so their marks are
    // cleared by hand.
    trend_edit_entry_->setChecked(false);
    trend_preview_entry_->setChecked(false);
}

// Fits the bar to the open pattern, which must exist. A remembered tool is kept if it suits the
// kind, otherwise the default is used: in a rap pattern an eraser stays and -1 becomes the fader,
// in a normal one -1 becomes the pen.
void ParamsToolBar::ApplyPatternKind() {
    if (controller_->RapType() != -1) {
        ShowTrendEntries(true);
        ChooseTool(rap_tool_ == kToolPen || rap_tool_ == kToolEraser ? rap_tool_ : kToolFader);
    } else {
        ShowTrendEntries(false);
        // Removing a checked trend entry leaves its group with no mark. Going through the setters
        // checks the stored curve again, ends trend mode, enables the pen and tells the panel.
        SetEditParamType(edit_type_);
        SetPreviewParamType(preview_type_);
        ChooseTool(normal_tool_ == kToolEraser || normal_tool_ == kToolFader ? normal_tool_ : kToolPen);
    }
    update();
}

// Ends trend mode on the edit side. Checking the curve's entry unchecks its neighbours through the
// exclusive group, and the pen, which trend mode disables, becomes available again.
void ParamsToolBar::SetEditParamType(CurveType type) {
    LOG(INFO) << "zerlin::ParamsToolBar::SetEditParamType";
    rap_edit_ = false;
    edit_type_ = type;
    if (type >= 0 && type < 3) {
        edit_entries_[type]->setChecked(true);
    }
    edit_type_btn_->setText(CurveName(type));
    pen_btn_->setEnabled(true);
    emit SignalEditType(type);
}

void ParamsToolBar::SetPreviewParamType(CurveType type) {
    rap_preview_ = false;
    preview_type_ = type;
    if (type >= 0 && type < 3) {
        preview_entries_[type]->setChecked(true);
    }
    preview_type_btn_->setText(CurveName(type));
    emit SignalPreviewType(type);
}

// Leaves edit_type_ untouched, so the last curve can be brought back later. Passing false just
// clears the flag and the mark, with no label change or signal; the caller has to follow with
// SetEditParamType to complete the change.
void ParamsToolBar::SetRapEditParamType(bool on) {
    LOG(INFO) << "zerlin::ParamsToolBar::SetRapEditParamType" << " on " << on;
    rap_edit_ = on;
    trend_edit_entry_->setChecked(on);
    if (!on) {
        return;
    }
    edit_type_btn_->setText(TrendName());
    pen_btn_->setEnabled(false);
    // The pen is disabled for the trend, so a remembered pen is replaced by the fader. The tool
    // signal therefore goes out before the trend signal.
    if (rap_tool_ == kToolPen) {
        ChooseTool(kToolFader);
    }
    emit SignalRapEditType(true);
}

// Keeps preview_type_ as it was; OnExchangeBtnClicked reads it after this call.
void ParamsToolBar::SetRapPreviewParamType(bool on) {
    rap_preview_ = true;
    trend_preview_entry_->setChecked(true);
    preview_type_btn_->setText(TrendName());
    emit SignalRapPreviewType(on);
}

// Clicks, canvas requests and pattern changes all end here, which keeps the remembered tool, the
// three marks, MenuEditObj and the panel in step. The tool is stored for the kind of pattern open
// at this moment. setChecked does not emit clicked, so the marks cause no second call.
void ParamsToolBar::ChooseTool(ToolType type) {
    if (IsRapPatternOpen()) {
        rap_tool_ = type;
    } else {
        normal_tool_ = type;
    }
    pen_btn_->setChecked(type == kToolPen);
    erase_btn_->setChecked(type == kToolEraser);
    fader_btn_->setChecked(type == kToolFader);
    // MenuEditObj has its own numbering: pen 0, eraser 1 and fader 2 become 1, 2 and 7.
    MenuEditObj::GetInstance()->SetTool(kParamsArea, AreaToolOfTool(type));
    emit SignalToolType(type);
}

void ParamsToolBar::OnPenButtonClicked() { ChooseTool(kToolPen); }

void ParamsToolBar::OnEraseButtonClicked() { ChooseTool(kToolEraser); }

void ParamsToolBar::OnFaderButtonClicked() { ChooseTool(kToolFader); }

// Receives the canvas's tool changes. Tools without a button here, such as kToolAnchor, are
// ignored, since storing them would leave all three buttons unchecked.
void ParamsToolBar::OnToolButtonClicked(ToolType type) {
    if (type == kToolPen || type == kToolEraser || type == kToolFader) {
        ChooseTool(type);
    }
}

// Swaps the edit and preview sides, with the trend counting as a choice of its own. Equal sides
// are left alone, so no signals go out for them.
void ParamsToolBar::OnExchangeBtnClicked() {
    if (rap_edit_ && rap_preview_) {
        return;
    }
    // With trend and volume, the preview turns to trend while preview_type_ still holds 2, and the
    // edit side then takes that 2. Clearing the edit flag alone sends no signal; SetEditParamType
    // does.
    if (rap_edit_) {
        SetRapEditParamType(false);
        SetRapPreviewParamType(true);
        SetEditParamType(preview_type_);
        return;
    }
    // The mirror case: energy and trend become trend and energy, because edit_type_ still holds 1
    // after the edit side has changed to the trend.
    if (rap_preview_) {
        SetRapEditParamType(true);
        SetPreviewParamType(edit_type_);
        return;
    }
    if (edit_type_ == preview_type_) {
        return;
    }
    // Saved first because SetEditParamType overwrites edit_type_: 1 and 2 become 2 and 1, whereas
    // without the copy both sides would end at 2.
    const CurveType old_edit = edit_type_;
    SetEditParamType(preview_type_);
    SetPreviewParamType(old_edit);
}

void ParamsToolBar::OnAddParamsButtonClicked() { controller_->AddParamsWidget(); }

// The panel to remove is identified by the bar's direct parent, so a wrapper widget placed between
// them would change what is handed over.
void ParamsToolBar::OnCloseButtonClicked() { controller_->RemoveParamsWidget(parentWidget()); }

}  // namespace zerlin
