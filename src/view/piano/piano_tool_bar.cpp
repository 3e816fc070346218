/*
 * Builds the strip of buttons above the piano roll and keeps it in step with the open pattern, the
 * work's settings and the audio state. Form creates the widgets, and the Wire methods, run once
 * from the constructor, connect them to the controller and services. A click changes the
 * controller, the tool store or the work, and a Refresh method then reads the state back into the
 * buttons. Shortcuts go through the buttons' click(), so key and mouse share one path; the digit
 * keys call SetDivision directly. Work and pattern data that rendering may read is written inside
 * LockedEdit, and the document is told afterwards.
 */
#include "view/piano/piano_tool_bar.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

#include "app/services/create_module_service.h"
#include "app/services/piano_module_service.h"
#include "app/services/track_module_service.h"
#include "audio/audio_control.h"
#include "center/sensor_center.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "document/model_notice.h"
#include "edit/command/piano_cell_command.h"
#include "models/model_provider.h"
#include "view/dialog/sing_method_dialog.h"
#include "view/piano/loading_widget.h"
#include "view/piano/piano_state.h"
#include "view/piano/piano_widget.h"
#include "view/theme/palette.h"
#include "view/widget/locked_edit.h"
#include "view/widget/menu_edit_obj.h"
#include "view/widget/menu_set_adsorb.h"
#include "view/widget/zl_menu.h"
#include "view/widget/zl_tool_tiper.h"
#include "works/bean/ai_singer.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/singer_list.h"
#include "works/bean/singing_method.h"
#include "works/bean/work.h"
#include "works/bean/work_clone.h"

namespace zerlin {

namespace {

constexpr char kSettingGroup[] = "preferences";
// Read once in WireTools, where a missing setting counts as on, and written again each time the
// vibrato check box is toggled.
constexpr char kOverlayVibratoKey[] = "preferences_overly_vibrato";

// Areas of the tool store.

// Tool ids of the tool store.
constexpr int kSelect = 0;
// The ids are what the tool store keeps for each area, so the numbers must match it; they are not
// consecutive and must not be used as indexes into the button list.
constexpr int kPen = 1;
constexpr int kEraser = 2;
constexpr int kSplit = 4;
constexpr int kAnchor = 5;
constexpr int kVibrato = 6;
constexpr int kBrush = 8;

// Each on/off pair differs in its colour alone. The theme names are joined to the neighbouring
// literals by the preprocessor, so they have to stay macros that expand to string literals.
constexpr char kLabelOn[] = "color:" THEME_TEXT ";font-size:13px;border:none;";
constexpr char kLabelOff[] = "color:" THEME_TEXT_OFF ";font-size:13px;border:none;";
constexpr char kTripletsOn[] = "color:" THEME_TEXT ";font-size:11px;border:none;";
constexpr char kTripletsOff[] = "color:" THEME_TEXT_OFF ";font-size:11px;border:none;";
constexpr char kFramed[] = "border:0.5px solid " THEME_BORDER ";border-radius:4px;";

QString Piano(const QString& name) { return QStringLiteral("url(:/img/piano/%1)").arg(name); }

/// Normal, hovered and checked images; `hover` may be empty (the normal one then stays).
QString ImageStyle(const QString& normal, const QString& hover, const QString& checked) {
    // The rules have to stay in this order, because among style rules that fit equally well Qt
    // takes the last one.
    QString style = QStringLiteral("QPushButton{border:none;background:transparent;border-image:%1;}").arg(Piano(normal));
    if (!hover.isEmpty()) {
        style += QStringLiteral("QPushButton:hover{border-image:%1;}").arg(Piano(hover));
    }
    // Listed last so that a checked button under the pointer still shows its checked image.
    style += QStringLiteral("QPushButton:checked{border-image:%1;}").arg(Piano(checked));
    return style;
}

// Derives the three image names from one base: "solo" gives solo_default, solo_hover and
// solo_press. Images that do not follow this pattern need the three-name form above.
QString ImageStyle(const QString& base) {
    return ImageStyle(base + QStringLiteral("_default"), base + QStringLiteral("_hover"), base + QStringLiteral("_press"));
}

// The object name is more than a label: several style sheets here select by it, as in
// QWidget#beat, so renaming a widget means changing its selector too. The parent owns the result.
template <typename T>
T* Make(QWidget* parent, const char* name) {
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Being checkable, the button flips its own state before `clicked` is sent, so handlers receive
// the new state as their argument. Without focus a click leaves keyboard focus where it was, for
// instance in the roll.
QPushButton* ImageButton(QWidget* parent, const char* name, const QString& style, int width = 20, int height = 20) {
    auto* button = Make<QPushButton>(parent, name);
    button->setFixedSize(width, height);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(style);
    return button;
}

// Installs the layout on `owner`, which then owns it. A widget takes one layout, so call this once
// per widget; callers that need margins set them afterwards, over the zeros given here.
QHBoxLayout* Row(QWidget* owner, int spacing) {
    auto* layout = new QHBoxLayout(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// The width is just a hint: the expanding policy lets the gap take up spare room. Two such gaps in
// the same row share that room, which keeps what stands between them near the middle.
void AddSpacer(QHBoxLayout* layout, int width, int height) {
    layout->addItem(new QSpacerItem(width, height, QSizePolicy::Expanding, QSizePolicy::Minimum));
}


/// A setting saved with the work without an undo step: only this tells the window there is
/// something to save.
void MarkSavedChange(Document& document) { document.Tell({ModelNotice::What::kSettingsChanged}); }

/// The same for a change of what `pattern` sings, which it must sing again.
void MarkSungChange(Document& document, const std::shared_ptr<SingTrack>& track,
                    const std::shared_ptr<SingPattern>& pattern) {
    // Carries track and pattern along so that listeners know what has to be rendered again; call
    // it after the LockedEdit that made the change, when the new values are in place.
    document.Tell({ModelNotice::What::kEditedOffHistory, track, pattern});
}

/// A deep copy of `track` holding only the copy of `pattern`, checked as a new track's pattern is.
std::shared_ptr<SingTrack> CopyTrackWithOnly(Work& work, const std::shared_ptr<SingTrack>& track,
                                             const std::shared_ptr<SingPattern>& pattern) {
    // The clone has pattern objects of its own, so the pattern cannot be looked up in it by
    // pointer. Its position in the original is found instead and used in the copy.
    int index = -1;
    for (int i = 0; i < track->GetPatternCount(); ++i) {
        if (track->GetPattern(i) == pattern) {
            index = i;
        }
    }
    auto copy = std::dynamic_pointer_cast<SingTrack>(CloneTrack(track));
    // Covers a failed clone, a clone of another track type, a pattern that is not in the track
    // (index still -1) and a copy with fewer patterns. The caller takes null as "no copy to add".
    if (copy == nullptr || index < 0 || index >= copy->GetPatternCount()) {
        return nullptr;
    }
    auto kept = std::dynamic_pointer_cast<SingPattern>(copy->GetPattern(index));
    // Walks from the end so that a removal does not shift the positions still to be visited. With
    // four patterns and index 1 it removes 3, 2 and then 0; going upwards, removing 0 would move
    // the kept pattern to position 0.
    for (int i = copy->GetPatternCount() - 1; i >= 0; --i) {
        if (i != index) {
            copy->RemovePattern(copy->GetPattern(i));
        }
    }
    if (kept != nullptr) {
        work.CheckPatternNotes(kept);
        work.UpdatePatternTonics(kept, false);
    }
    return copy;
}

}  // namespace

// Holds plain pointers to the widgets, which belong to their Qt parents, so deleting the Form
// deletes none of them. The pointers are null until Setup has run, and Setup must run before any
// Wire or Refresh method.
struct PianoToolBar::Form {
    QWidget* tool_bar = nullptr;
    QPushButton* solo = nullptr;
    LoadingWidget* loading = nullptr;
    QWidget* sing_method_container = nullptr;
    QPushButton* sing_method = nullptr;
    QWidget* rap_container = nullptr;
    QRadioButton* rap_beat = nullptr;
    QRadioButton* rap_freedom = nullptr;
    QPushButton* adsorb = nullptr;
    QLabel* adsorb_label = nullptr;
    QPushButton* triplets = nullptr;
    QPushButton* pitch = nullptr;
    QPushButton* phone = nullptr;
    QPushButton* params = nullptr;
    QPushButton* tool_mouse = nullptr;
    QPushButton* tool_pen = nullptr;
    QPushButton* tool_eraser = nullptr;
    QPushButton* tool_anchor = nullptr;
    QPushButton* tool_vibrato = nullptr;
    QPushButton* tool_cut = nullptr;
    QPushButton* tool_brush = nullptr;
    QCheckBox* sine_wave = nullptr;
    QPushButton* expand = nullptr;

    void Setup(QWidget* owner);
    void SetupControl(QWidget* control);
    void SetupTools(QWidget* tool);
    // Lists the tools of both views, hidden ones included, so that RefreshTools can clear every
    // check mark before it sets one. A new tool button has to be added here or its mark would stay
    // on.
    QList<QPushButton*> ToolButtons() const {
        return {tool_mouse, tool_pen, tool_eraser, tool_anchor, tool_cut, tool_vibrato, tool_brush};
    }
};

void PianoToolBar::Form::Setup(QWidget* owner) {
    // A name already given by the creator of the bar is kept, so style rules written for that name
    // go on working.
    if (owner->objectName().isEmpty()) {
        owner->setObjectName(QStringLiteral("zerlin__PianoToolBar"));
    }
    owner->setFixedHeight(30);
    owner->setWindowTitle(QObject::tr("钢琴卷帘工具栏"));
    auto* outer = Row(owner, 0);
    tool_bar = Make<QWidget>(owner, "tool_bar");
    tool_bar->setAttribute(Qt::WA_StyledBackground);
    // Selecting by object name keeps the background from spreading to child widgets, which a bare
    // declaration would do. The styled-background attribute has a plain QWidget paint what the
    // sheet says.
    tool_bar->setStyleSheet(QStringLiteral("QWidget#tool_bar{background-color:" THEME_BASE ";border:none;}"));
    outer->addWidget(tool_bar);
    auto* row = Row(tool_bar, 0);
    row->setContentsMargins(10, 0, 10, 0);

    solo = ImageButton(tool_bar, "solo_btn_", ImageStyle(QStringLiteral("solo")));
    new ZLToolTiper(solo, 0, QObject::tr("独奏"), QString());
    row->addWidget(solo);
    // This gap and its near twin before the expand button hold the two middle groups centred, with
    // solo at the left edge and expand at the right.
    AddSpacer(row, 272, 10);

    auto* control = Make<QWidget>(tool_bar, "control");
    control->setMinimumWidth(307);
    control->setFixedHeight(20);
    SetupControl(control);
    row->addWidget(control);

    auto* tool = Make<QWidget>(tool_bar, "tool");
    tool->setMinimumWidth(307);
    SetupTools(tool);
    row->addWidget(tool);
    AddSpacer(row, 271, 10);

    expand = ImageButton(tool_bar, "expend_btn_", ImageStyle(QStringLiteral("expand")));
    new ZLToolTiper(expand, 0, QObject::tr("最大化"), QString());
    row->addWidget(expand);
}

void PianoToolBar::Form::SetupControl(QWidget* control) {
    auto* row = Row(control, 30);
    AddSpacer(row, 46, 17);

    loading = Make<LoadingWidget>(control, "render_loading");
    row->addWidget(loading);

    sing_method_container = Make<QWidget>(control, "sing_method_container");
    sing_method_container->setFixedSize(100, 20);
    sing_method_container->setAttribute(Qt::WA_StyledBackground);
    sing_method_container->setStyleSheet(QStringLiteral("QWidget#sing_method_container{%1}").arg(kFramed));
    sing_method = Make<QPushButton>(sing_method_container, "sing_method");
    // The button sits one pixel inside its 100 by 20 container (1 + 98 + 1 and 1 + 18 + 1),
    // leaving the container's rounded frame visible around it.
    sing_method->setGeometry(1, 1, 98, 18);
    sing_method->setFocusPolicy(Qt::NoFocus);
    sing_method->setText(QObject::tr("默认"));
    sing_method->setStyleSheet(QStringLiteral(
        "QPushButton{color:" THEME_TEXT ";font-size:12px;background-color:" THEME_BASE ";border:none;border-radius:4px;}"
        "QPushButton:hover{background-color:" THEME_BORDER ";}QPushButton::menu-indicator{image:none;width:0px;}"));
    auto* icon = Make<QWidget>(sing_method_container, "sing_method_icon");
    icon->setGeometry(1, 1, 18, 18);
    icon->setAttribute(Qt::WA_StyledBackground);
    // The icon lies on top of the button as a sibling. Letting mouse events through makes a press
    // on the icon reach the button below; the arrow on the right does the same.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setStyleSheet(QStringLiteral("border-image:url(:/img/tool_bar/sing_method_icon);"));
    auto* arrow = Make<QWidget>(sing_method_container, "sing_method_arrow");
    arrow->setGeometry(79, 1, 18, 18);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* arrow_icon = Make<QWidget>(arrow, "arrow_icon");
    arrow_icon->setGeometry(5, 7, 8, 4);
    arrow_icon->setAttribute(Qt::WA_StyledBackground);
    arrow_icon->setStyleSheet(QStringLiteral("border-image:url(:/img/dialog/expand_arrow);"));
    row->addWidget(sing_method_container);

    rap_container = Make<QWidget>(control, "tool_rap_type_container");
    // The width is the sum of its parts: two buttons of 40 plus a margin of 1 at each side make
    // 82. Changing the button size means changing this too.
    rap_container->setFixedSize(82, 20);
    rap_container->setAttribute(Qt::WA_StyledBackground);
    rap_container->setStyleSheet(
        QStringLiteral("QWidget#tool_rap_type_container{%1background-color:" THEME_BASE ";}"
                       "QRadioButton{color:" THEME_TEXT_LIGHT ";background-color:" THEME_BASE ";font-size:12px;border:none;"
                       "border-radius:3px;padding-left:8px;}"
                       "QRadioButton::indicator{width:0px;height:0px;}"
                       "QRadioButton:hover{background-color:" THEME_BORDER ";}"
                       "QRadioButton:checked{color:" THEME_BASE ";background-color:" THEME_TEXT_LIGHT ";}")
            .arg(kFramed));
    auto* rap_row = Row(rap_container, 0);
    rap_row->setContentsMargins(1, 1, 1, 1);
    rap_beat = Make<QRadioButton>(rap_container, "tool_rap_beat");
    rap_beat->setText(QObject::tr("节奏"));
    rap_beat->setFixedSize(40, 18);
    new ZLToolTiper(rap_beat, 0, QObject::tr("根据音符的节奏进行演唱"), QString());
    rap_freedom = Make<QRadioButton>(rap_container, "tool_rap_freedom");
    rap_freedom->setText(QObject::tr("自由"));
    rap_freedom->setFixedSize(40, 18);
    new ZLToolTiper(rap_freedom, 0, QObject::tr("根据音符的节奏和音高进行演唱"), QString());
    rap_row->addWidget(rap_beat);
    rap_row->addWidget(rap_freedom);
    row->addWidget(rap_container);

    auto* beat_container = Make<QWidget>(control, "beat_container");
    auto* beat_row = Row(beat_container, 0);
    beat_row->setContentsMargins(30, 0, 30, 0);
    auto* beat = Make<QWidget>(beat_container, "beat");
    beat->setFixedSize(80, 20);
    beat->setAttribute(Qt::WA_StyledBackground);
    beat->setStyleSheet(QStringLiteral("QWidget#beat{background-color:" THEME_BASE ";%1}").arg(kFramed));
    beat_row->addWidget(beat);
    adsorb = ImageButton(beat, "adsorb_btn", ImageStyle(QStringLiteral("adsorb")));
    adsorb->setGeometry(0, 0, 20, 20);
    new ZLToolTiper(adsorb, 0, QObject::tr("吸附开关"), QStringLiteral("~"));
    adsorb_label = Make<QLabel>(beat, "adsorb_label");
    adsorb_label->setGeometry(20, 1, 52, 18);
    adsorb_label->setAlignment(Qt::AlignCenter);
    QFont label_font = adsorb_label->font();
    label_font.setPointSize(13);
    adsorb_label->setFont(label_font);
    // Placed by hand over the right end of the label, which spans x 20 to 72 while this button
    // spans 60 to 72. It is created after the label and so is stacked above it and gets the clicks
    // there. Its look comes from RefreshTriplets, not from an image style.
    triplets = Make<QPushButton>(beat, "triplets_btn");
    triplets->setGeometry(60, 1, 12, 13);
    triplets->setCheckable(true);
    triplets->setFocusPolicy(Qt::NoFocus);
    triplets->setText(QStringLiteral("T"));
    new ZLToolTiper(triplets, 0, QObject::tr("三连音"), QStringLiteral("T"));
    row->addWidget(beat_container);
}

void PianoToolBar::Form::SetupTools(QWidget* tool) {
    auto* row = Row(tool, 30);
    auto* view_tool = Make<QWidget>(tool, "view_tool");
    view_tool->setFixedSize(72, 20);
    auto* view_row = Row(view_tool, 0);
    pitch = ImageButton(view_tool, "pitch_btn_", ImageStyle(QStringLiteral("pitch")), 24, 20);
    new ZLToolTiper(pitch, 0, QObject::tr("音高调节"), QStringLiteral("Q"));
    phone = ImageButton(view_tool, "phone_btn_", ImageStyle(QStringLiteral("phone")), 24, 20);
    new ZLToolTiper(phone, 0, QObject::tr("音素调节"), QStringLiteral("W"));
    params = ImageButton(view_tool, "params_btn_", ImageStyle(QStringLiteral("other")), 24, 20);
    new ZLToolTiper(params, 0, QObject::tr("参数调节"), QStringLiteral("E"));
    view_row->addWidget(pitch);
    view_row->addWidget(phone);
    view_row->addWidget(params);
    row->addWidget(view_tool);

    auto* mouse_tool = Make<QWidget>(tool, "mouse_tool");
    mouse_tool->setMinimumSize(100, 20);
    auto* mouse_row = Row(mouse_tool, 0);
    // `button` points at the Form field, so the loop can store the widget it creates in that
    // field. The table's order is the order on screen, which is why the F4 tool stands after the
    // F6 one.
    struct ToolSpec {
        QPushButton** button;
        const char* name;
        const char* image;
        const char* title;
        const char* key;
    };
    const ToolSpec specs[] = {
        {&tool_mouse, "tool_mouse", "tool_mouse", "选中", "F1"},
        {&tool_pen, "tool_pen", "tool_pen", "画笔", "F2"},
        {&tool_eraser, "tool_eraser", "tool_eraser", "橡皮", "F3"},
        {&tool_anchor, "tool_anchor", "tool_anchor", "锚点", "F5"},
        {&tool_vibrato, "tool_vibrato", "tool_vibrato", "颤音", "F6"},
        {&tool_cut, "tool_cut", "tool_cut", "分割", "F4"},
    };
    for (const ToolSpec& spec : specs) {
        *spec.button = ImageButton(mouse_tool, spec.name, ImageStyle(QString::fromLatin1(spec.image)));
        new ZLToolTiper(*spec.button, 0, QObject::tr(spec.title), QString::fromLatin1(spec.key));
        mouse_row->addWidget(*spec.button);
    }
    // Kept out of the table because it has no hover image: the empty hover name makes ImageStyle
    // leave the hover rule out.
    tool_brush = ImageButton(mouse_tool, "tool_brush",
                             ImageStyle(QStringLiteral("tool_brush_default"), QString(), QStringLiteral("tool_brush_press")));
    new ZLToolTiper(tool_brush, 0, QObject::tr("固定画笔"), QStringLiteral("F7"));
    mouse_row->addWidget(tool_brush);
    AddSpacer(mouse_row, 40, 20);
    row->addWidget(mouse_tool);

    sine_wave = Make<QCheckBox>(tool, "sine_wave_check");
    sine_wave->setText(QObject::tr("颤音跟随"));
    // Reversing the direction puts the box to the right of its text.
    sine_wave->setLayoutDirection(Qt::RightToLeft);
    sine_wave->setFocusPolicy(Qt::NoFocus);
    sine_wave->setStyleSheet(QStringLiteral(
        "QCheckBox{color:" THEME_TEXT_TOOLBAR ";font-size:12px;}"
        "QCheckBox::indicator{width:16px;height:16px;border:1px solid " THEME_BORDER ";border-radius:3px;}"
        "QCheckBox::indicator:checked{border:none;image:url(:/img/tips/cb_checked_marovia);}"));
    row->addWidget(sine_wave);
    AddSpacer(row, 33, 20);
}

// ==== Construction

PianoToolBar::PianoToolBar(PianoState* controller, QWidget* parent)
    : QWidget(parent), controller_(controller), form_(new Form) {
    // The widgets must exist before anything is wired. The Wire methods also set the first state
    // of what they connect, so a new control should be given its starting value there.
    form_->Setup(this);
    // The handler just asks for the change and ignores the button's own state. The mark is set
    // from the track itself when TrackSoloChanged arrives, and RefreshForPattern disables the
    // button while no pattern is open.
    connect(form_->solo, &QPushButton::clicked, this, [this] {
        emit TrackModuleService::GetInstance()->SnPianoSoloChanged(controller_->track());
    });
    connect(form_->expand, &QPushButton::clicked, this,
            [] { emit CreateModuleService::GetInstance()->SnMaxPianoArea(); });
    WireModes();
    WireSnap();
    WireTools();
    WireRapAndSpinner();
    WireSingingMethod();
    WireLetterKeys();
}

PianoToolBar::~PianoToolBar() {
    // eventFilter reads form_, so the filter is taken off before form_ is deleted. The widgets
    // themselves go later, with the QWidget base that owns them.
    form_->adsorb_label->removeEventFilter(this);
    delete form_;
}

LoadingWidget* PianoToolBar::loading_widget() const { return form_->loading; }

void PianoToolBar::WireModes() {
    // `clicked` is sent for a user's click and for click(), but not for setChecked(). The
    // refreshes rely on this: they set check marks without running these handlers again.
    connect(form_->pitch, &QPushButton::clicked, this, [this](bool checked) {
        controller_->SetPitchMode(checked);
        if (checked) {
            SensorCenter::GetInstance()->TrackChangeParams(tr("音高"));
            AudioControl::GetInstance()->RequestParams(true);
        }
        // Has to come after the mode change, since the tools on show depend on whether the pitch
        // button is checked.
        RefreshTools();
    });
    connect(form_->params, &QPushButton::clicked, this, [this](bool checked) {
        if (checked) {
            SensorCenter::GetInstance()->TrackChangeParams(tr("参数"));
            AudioControl::GetInstance()->RequestParams(true);
        }
        controller_->SetParamsAreaOpen(checked);
    });
    connect(form_->phone, &QPushButton::clicked, this, [this](bool checked) {
        controller_->SetPhonemeMode(checked);
        if (checked) {
            SensorCenter::GetInstance()->TrackChangeParams(tr("音素"));
            AudioControl::GetInstance()->RequestParams(true);
        }
    });
    // When the area is opened or closed elsewhere, only the mark follows; setChecked() sends no
    // `clicked`, so the request does not go round back to SetParamsAreaOpen.
    connect(controller_, &PianoState::SnOpenParamsArea, this, [this](bool open) { form_->params->setChecked(open); });
    connect(controller_, &PianoState::SnParamsWidgetChanged, this, [this] {
        if (controller_->panel_count() == 0) {
            form_->params->setChecked(false);
        }
    });
    connect(controller_, &PianoState::TrackSoloChanged, this, [this](const std::shared_ptr<Track>& track) {
        // The null test comes first because the controller's track may be null as well, and two
        // nulls would compare equal. News about tracks other than the open one is ignored.
        if (track != nullptr && track == std::static_pointer_cast<Track>(controller_->track())) {
            form_->solo->setChecked(track->solo());
        }
    });
    connect(PianoModuleService::GetInstance(), &PianoModuleService::SnMaterialGuideOp, this, [this](bool open) {
        // click() toggles, so it is called only when the state differs; a repeated "open" would
        // otherwise close the area. Going through the click also runs the parameter request in the
        // handler above.
        if (open != form_->params->isChecked()) {
            form_->params->click();
        }
    });
}

void PianoToolBar::WireSnap() {
    connect(form_->adsorb, &QPushButton::clicked, this, [this](bool checked) {
        // The button has already flipped, so it is compared with the work: if they agree nothing
        // is written and the work is not marked as changed. Without a work the click leaves no
        // setting behind.
        if (auto work = controller_->document().work(); work && work->is_open_adsorb() != checked) {
            LockedEdit(controller_->document(), [&] { work->set_is_open_adsorb(checked); });
            MarkSavedChange(controller_->document());
        }
        RefreshSnap();
    });
    form_->adsorb_label->installEventFilter(this);
    static constexpr int kDivisions[] = {4, 8, 16, 32, 64, 128};
    // Pairs the digit keys with the divisions by position: key 1 gives 4, key 3 gives 16 and key 6
    // gives 128. The loop bound and the table's length must change together.
    for (int i = 0; i < 6; ++i) {
        auto* key = new QShortcut(QKeySequence(Qt::Key_1 + i), this);
        key->setContext(Qt::WindowShortcut);
        const int cells = kDivisions[i];
        connect(key, &QShortcut::activated, this, [this, cells] { SetDivision(cells); });
    }
    RefreshSnap();
    connect(form_->triplets, &QPushButton::clicked, this, [this](bool checked) {
        if (auto work = controller_->document().work(); work && work->is_triplets() != checked) {
            LockedEdit(controller_->document(), [&] { work->set_is_triplets(checked); });
            MarkSavedChange(controller_->document());
        }
        RefreshTriplets();
        AudioControl::GetInstance()->NotifyStateChanged();
    });
    RefreshTriplets();
    connect(AudioControl::GetInstance(), &AudioControl::StateChanged, this, [this] {
        RefreshSnap();
        RefreshTriplets();
    });
}

void PianoToolBar::WireTools() {
    connect(AudioControl::GetInstance(), &AudioControl::MidiRecordStatus, this,
            [this](AudioControl::MidiRecordType status) {
                // The state is asked for afresh instead of being derived from `status`, so the
                // letter keys come back whenever recording is reported off, whichever status
                // brought the news.
                const bool off = AudioControl::GetInstance()->IsMidiRecordOff();
                for (QShortcut* key : letter_keys_) {
                    key->setEnabled(off);
                }
                if (status == AudioControl::kCountInStarted || status == AudioControl::kRecordStarted) {
                    // Closes the open modes as count-in or recording starts. Clicking, rather than
                    // unchecking, runs each mode's own handler, so the controller leaves the mode
                    // too. Unchecked buttons are skipped, as a click would open them.
                    for (QPushButton* mode : {form_->pitch, form_->params, form_->phone}) {
                        if (mode->isChecked()) {
                            mode->click();
                        }
                    }
                }
            });
    const bool overlay = ModelProvider::GetInstance()->GetSettingBool(kSettingGroup, kOverlayVibratoKey, true);
    // Set before `toggled` is connected, so loading the value does not write it back. For the same
    // reason the controller has to be given it explicitly two lines below.
    form_->sine_wave->setChecked(overlay);
    form_->sine_wave->hide();
    controller_->SetVibratoOverlay(overlay);
    connect(form_->sine_wave, &QCheckBox::toggled, this, [this](bool on) {
        controller_->SetVibratoOverlay(on);
        ModelProvider::GetInstance()->SetSetting(kSettingGroup, kOverlayVibratoKey, on);
    });

    // The two flags say in which view a tool may be chosen. Pen and eraser have both, while for
    // example the anchor has the pitch view alone; they must agree with what RefreshTools shows
    // and hides.
    struct ToolKey {
        QPushButton* button;
        Qt::Key key;
        int tool;
        bool note_view;
        bool pitch_view;
    };
    const ToolKey tools[] = {
        {form_->tool_mouse, Qt::Key_F1, kSelect, true, false},  {form_->tool_pen, Qt::Key_F2, kPen, true, true},
        {form_->tool_eraser, Qt::Key_F3, kEraser, true, true},  {form_->tool_cut, Qt::Key_F4, kSplit, true, false},
        {form_->tool_anchor, Qt::Key_F5, kAnchor, false, true}, {form_->tool_vibrato, Qt::Key_F6, kVibrato, false, true},
        {form_->tool_brush, Qt::Key_F7, kBrush, false, true},
    };
    for (const ToolKey& t : tools) {
        auto* key = new QShortcut(QKeySequence(t.key), this);
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, t.button, &QPushButton::click);
        // Captures `t` by value because the table is a local array that is gone by the time a
        // button is clicked.
        connect(t.button, &QPushButton::clicked, this,
                [this, t] { ToolClicked(t.tool, t.note_view, t.pitch_view); });
    }
    connect(controller_, &PianoState::SnPianoToolChanged, this, &PianoToolBar::RefreshTools);
    // Goes through ToolClicked, so the bar starts with the pen stored for the view in force,
    // replacing what the store held there. It must follow the loop, as an unconnected click would
    // only set the mark.
    form_->tool_pen->click();
    RefreshTools();
}

void PianoToolBar::WireRapAndSpinner() {
    rap_group_ = new QButtonGroup(this);
    rap_group_->setExclusive(true);
    // The button ids are the rap type values themselves: they are written to the pattern and
    // compared with it unchanged, so they cannot be renumbered freely.
    rap_group_->addButton(form_->rap_beat, 1);
    rap_group_->addButton(form_->rap_freedom, 3);
    connect(rap_group_, &QButtonGroup::idClicked, this, [this](int id) {
        // Clicking the button already chosen sends its id again; the comparison keeps that from
        // making the pattern sing again for nothing.
        if (const auto& pattern = controller_->pattern(); pattern && pattern->rap_type() != id) {
            // The score builder reads the rap type on the rendering threads.
            LockedEdit(controller_->document(), [&] { pattern->set_rap_type(id); });
            MarkSungChange(controller_->document(), controller_->track(), pattern);
        }
        AudioControl::GetInstance()->NotifyStateChanged();
    });
    form_->rap_container->hide();
    connect(AudioControl::GetInstance(), &AudioControl::SetRenderStatus, this, [this](bool on) {
        if (on) {
            form_->loading->Start();
        } else {
            form_->loading->Stop();
        }
    });
}

void PianoToolBar::WireSingingMethod() {
    // Reacts to the open track alone. The method id is reset before the menu is rebuilt, because
    // BuildSingMethodMenu reads it to choose the checked entry and takes the singer's first method
    // when the id is not on offer.
    connect(&controller_->document(), &Document::TrackSingerChanged, this,
            [this](const std::shared_ptr<Track>& track) {
                if (track == nullptr || track != std::static_pointer_cast<Track>(controller_->track())) {
                    return;
                }
                if (controller_->pattern() != nullptr) {
                    LockedEdit(controller_->document(), [&] { controller_->pattern()->set_sing_method_id(QString()); });
                }
                BuildSingMethodMenu();
            });
    BuildSingMethodMenu();
}

void PianoToolBar::WireLetterKeys() {
    // Besides wiring the key to the button, this records it in letter_keys_, the list that is
    // switched off during MIDI recording. The digit and function keys are not in that list and
    // stay active.
    const auto add = [this](const QKeySequence& sequence, QPushButton* button) {
        auto* key = new QShortcut(sequence, this);
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, button, &QPushButton::click);
        letter_keys_.append(key);
        return key;
    };
    add(QKeySequence(Qt::Key_Q), form_->pitch);
    add(QKeySequence(Qt::Key_W), form_->phone);
    add(QKeySequence(Qt::Key_E), form_->params);
    add(QKeySequence(Qt::Key_T), form_->triplets);
    QShortcut* snap = add(QKeySequence(Qt::Key_QuoteLeft), form_->adsorb);
    // setKeys replaces the earlier binding, so the backquote has to be named again. The middle dot
    // is what Chinese input commonly yields for that same key.
    snap->setKeys({QKeySequence(Qt::Key_QuoteLeft), QKeySequence(Qt::Key_periodcentered)});
    // The status signal reports changes only, so a bar built while recording is under way needs
    // its keys disabled here.
    const bool off = AudioControl::GetInstance()->IsMidiRecordOff();
    for (QShortcut* key : letter_keys_) {
        key->setEnabled(off);
    }
}

// ==== Refreshes

void PianoToolBar::RefreshForPattern() {
    // To be called once the controller has its new track and pattern, since everything here is
    // read from them. The rap buttons are hidden first and come back only for a pattern whose rap
    // type is not -1.
    form_->solo->setEnabled(controller_->HasPattern());
    form_->rap_container->hide();
    if (controller_->HasPattern()) {
        form_->solo->setChecked(controller_->track()->solo());
        const int rap_type = controller_->pattern()->rap_type();
        if (rap_type != -1) {
            form_->rap_container->show();
            // An unknown type shows neither button checked.
            rap_group_->setExclusive(false);
            for (QAbstractButton* button : rap_group_->buttons()) {
                button->setChecked(rap_group_->id(button) == rap_type);
            }
            rap_group_->setExclusive(true);
        }
    }
    BuildSingMethodMenu();
}

void PianoToolBar::RefreshSnap() {
    auto work = controller_->document().work();
    // With no work open the label and button keep what they last showed.
    if (work == nullptr) {
        return;
    }
    form_->adsorb_label->setText(QStringLiteral("1/%1").arg(work->piano_cells()));
    const bool on = work->is_open_adsorb();
    form_->adsorb->setChecked(on);
    form_->adsorb_label->setStyleSheet(QString::fromLatin1(on ? kLabelOn : kLabelOff));
}

void PianoToolBar::RefreshTriplets() {
    auto work = controller_->document().work();
    // Having no work counts as triplets off, so the letter is drawn in normal weight and the
    // dimmed colour.
    const bool on = work != nullptr && work->is_triplets();
    QFont font = form_->triplets->font();
    font.setWeight(on ? QFont::Bold : QFont::Normal);
    form_->triplets->setFont(font);
    form_->triplets->setStyleSheet(QString::fromLatin1(on ? kTripletsOn : kTripletsOff));
}

// Brings the tool buttons in line with the view and the tool store: clears all marks, shows the
// view's tools, then marks the stored one. It only reads the store, so it can be called at any
// time after Setup.
void PianoToolBar::RefreshTools() {
    for (QPushButton* button : form_->ToolButtons()) {
        button->setChecked(false);
    }
    form_->sine_wave->hide();
    MenuEditObj* store = MenuEditObj::GetInstance();
    QPushButton* checked = nullptr;
    // The view is taken from the pitch button, not from the controller, so the button must be up
    // to date before this runs.
    if (form_->pitch->isChecked()) {
        form_->tool_pen->setStyleSheet(ImageStyle(QStringLiteral("tool_pen_default_2"), QStringLiteral("tool_pen_hover_2"),
                                                  QStringLiteral("tool_pen_press_2")));
        form_->tool_mouse->hide();
        form_->tool_cut->hide();
        form_->tool_anchor->show();
        form_->tool_vibrato->show();
        form_->tool_brush->show();
        switch (store->GetTool(MenuEditObj::kPitchArea)) {
            case kPen: checked = form_->tool_pen; break;
            case kEraser: checked = form_->tool_eraser; break;
            case kAnchor: checked = form_->tool_anchor; break;
            case kVibrato:
                checked = form_->tool_vibrato;
                // The follow option concerns the vibrato tool, so it appears with that tool in the
                // pitch view; it was hidden above for every other case.
                form_->sine_wave->show();
                break;
            case kBrush: checked = form_->tool_brush; break;
            default: break;
        }
    } else {
        form_->tool_pen->setStyleSheet(ImageStyle(QStringLiteral("tool_pen")));
        form_->tool_mouse->show();
        form_->tool_cut->show();
        form_->tool_anchor->hide();
        form_->tool_vibrato->hide();
        form_->tool_brush->hide();
        switch (store->GetTool(MenuEditObj::kNotesArea)) {
            case kSelect: checked = form_->tool_mouse; break;
            case kPen: checked = form_->tool_pen; break;
            case kEraser: checked = form_->tool_eraser; break;
            case kSplit: checked = form_->tool_cut; break;
            default: break;
        }
    }
    // Stays null when the stored id is not a tool of the current view, and then no button is
    // marked.
    if (checked != nullptr) {
        checked->setChecked(true);
    }
    // The roll is repainted along with the buttons; the controller may have no view attached, for
    // instance while the bar is being built.
    if (controller_->view() != nullptr) {
        controller_->view()->viewport()->update();
    }
}

// Function keys click buttons even when they are hidden, so a tool is checked against the current
// view here. F1 in pitch mode, for example, is turned away because its tool has pitch_view false.
// The choice is stored per view, so switching views brings back each one's own tool.
void PianoToolBar::ToolClicked(int tool, bool note_view, bool pitch_view) {
    const bool pitch_mode = controller_->pitch_mode();
    if (pitch_mode ? !pitch_view : !note_view) {
        return;
    }
    MenuEditObj::GetInstance()->SetTool(pitch_mode ? MenuEditObj::kPitchArea : MenuEditObj::kNotesArea, tool);
    // RefreshTools listens to this signal and repairs the marks. It is needed even when the same
    // tool is clicked again, because that click has just unchecked its button.
    emit controller_->SnPianoToolChanged();
}

// ==== Grid division

void PianoToolBar::SetDivision(int cells) {
    auto work = controller_->document().work();
    if (work == nullptr || work->piano_cells() == cells) {
        return;
    }
    // Unlike snapping and triplets, the division goes through a command holding the old and new
    // values. The equality test above keeps a repeated choice from executing an empty step.
    controller_->document().Execute(new PianoCellCommand(controller_->document(), work->piano_cells(), cells));
}

void PianoToolBar::SelectAdsorb(const QString& text) {
    form_->adsorb_label->setText(text);
    bool ok = false;
    // Takes what follows the slash: "1/16" gives "16" and so 16 cells. Text without a number there
    // leaves `ok` false and the division as it was.
    const int cells = text.section(QLatin1Char('/'), 1).toInt(&ok);
    if (ok) {
        SetDivision(cells);
    }
}

bool PianoToolBar::eventFilter(QObject* watched, QEvent* event) {
    // A label has no click signal, so the left-button release is caught here to open the division
    // menu at the pointer. The event is then passed on as usual, so the label still receives it.
    if (watched == form_->adsorb_label && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        auto* menu = new MenuSetAdsorb(this, controller_->document().work().get());
        connect(menu, &MenuSetAdsorb::SelectAdsorb, this, &PianoToolBar::SelectAdsorb);
        menu->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        menu->show();
    }
    return QWidget::eventFilter(watched, event);
}

// ==== Singing method

void PianoToolBar::BuildSingMethodMenu() {
    // Points at an entry of the old menu, so it is cleared before that menu goes. The group and
    // menu are removed with deleteLater, which lets a rebuild happen while one of their signals is
    // still being handled.
    current_method_action_ = nullptr;
    if (method_group_ != nullptr) {
        method_group_->deleteLater();
        method_group_ = nullptr;
    }
    QMenu* old_menu = form_->sing_method->menu();
    // Detached first so that the button does not hold on to a menu that is about to be deleted.
    form_->sing_method->setMenu(nullptr);
    if (old_menu != nullptr) {
        old_menu->deleteLater();
    }
    std::shared_ptr<AISinger> singer;
    if (controller_->HasPattern()) {
        singer = SingerList::GetInstance()->FindSinger(controller_->track()->singer_id());
    }
    // A singer is looked up only for an open pattern, so past this test `pattern` below cannot be
    // null. Without a singer, or with one that has no methods, the whole control is hidden.
    if (singer == nullptr || singer->singing_methods().isEmpty()) {
        form_->sing_method_container->hide();
        return;
    }
    form_->sing_method_container->show();
    auto* menu = new ZLMenu(this, 1, ZLMenu::Lifetime::kKept);
    form_->sing_method->setMenu(menu);
    method_group_ = new QActionGroup(this);
    method_group_->setExclusive(true);
    const std::shared_ptr<SingPattern>& pattern = controller_->pattern();
    QString shown;
    for (const std::shared_ptr<SingingMethod>& method : singer->singing_methods()) {
        QAction* entry = menu->addAction(method->name());
        entry->setCheckable(true);
        entry->setChecked(false);
        entry->setData(method->id());
        method_group_->addAction(entry);
        // `triggered` comes from the user's choice, not from the setChecked calls in this method,
        // so building the menu opens no dialog. Choosing the method already in force does nothing.
        connect(entry, &QAction::triggered, this, [this, entry](bool checked) {
            if (checked && controller_->pattern() != nullptr &&
                entry->data().toString() != controller_->pattern()->sing_method_id()) {
                CreateSingMethodDialog(entry);
            }
        });
        if (method->id() == pattern->sing_method_id()) {
            entry->setChecked(true);
            current_method_action_ = entry;
            shown = method->name();
        }
    }
    if (current_method_action_ == nullptr) {
        // A method the singer does not offer (or none yet) falls back to its first one. Not a
        // change to save: every opening of the pattern falls back the same way.
        const auto& first = singer->singing_methods().first();
        LockedEdit(controller_->document(), [&] { pattern->set_sing_method_id(first->id()); });
        // Entries were added in the order of the singer's methods, so the first action belongs to
        // the first method.
        current_method_action_ = menu->actions().first();
        current_method_action_->setChecked(true);
        shown = first->name();
    }
    form_->sing_method->setText(shown);
}

void PianoToolBar::CreateSingMethodDialog(QAction* entry) {
    // The option to keep a copy is remembered in a member between dialogs, so it is reset here; an
    // earlier "yes" would otherwise apply to this switch too.
    keep_copy_ = false;
    auto* dialog = new SingMethodDialog(nullptr);
    // The exclusive group has already moved the mark to the new entry by the time the dialog
    // opens. A refusal therefore has to put the mark and the button text back to the method in
    // force.
    connect(dialog, &SingMethodDialog::SaveInfo, this, [this, entry](bool ok) {
        if (ok) {
            form_->sing_method->setText(entry->iconText());
            current_method_action_ = entry;
        } else if (current_method_action_ != nullptr) {
            current_method_action_->setChecked(true);
            form_->sing_method->setText(current_method_action_->iconText());
        }
    });
    connect(dialog, &SingMethodDialog::CreatePatternToSaveInfo, this, [this](bool on) { keep_copy_ = on; });
    // exec() waits for the answer, so keep_copy_ holds the user's choice when SwitchSingMethod
    // reads it. Any other way of closing the dialog leaves the pattern untouched.
    if (dialog->exec() != QDialog::Accepted) {
        return;
    }
    SwitchSingMethod(entry);
}

void PianoToolBar::SwitchSingMethod(QAction* entry) {
    // Held by value rather than by reference, so the rest of the switch works on the same pattern
    // and track even if a signal sent below makes the controller open others.
    const std::shared_ptr<SingPattern> pattern = controller_->pattern();
    const std::shared_ptr<SingTrack> track = controller_->track();
    auto work = controller_->document().work();
    if (pattern == nullptr || track == nullptr || work == nullptr) {
        return;
    }
    // The copy is taken before the new id is written, so that it keeps the method in force.
    std::shared_ptr<SingTrack> copy;
    if (keep_copy_) {
        copy = CopyTrackWithOnly(*work, track, pattern);
    }
    // The score builder reads the method and the edited pitch on the rendering threads.
    LockedEdit(controller_->document(), [&] {
        // Both writes share one lock, so rendering cannot see the new method together with pitch
        // edits made for the old one.
        pattern->set_sing_method_id(entry->data().toString());
        pattern->ResetPitchCurve();
    });
    // Drops the pitch rendered with the former method, which is kept by pattern id in the work,
    // apart from the pattern's own curve reset above.
    work->ResetRenderedPitch(pattern->pattern_id());
    if (copy != nullptr) {
        // Refused, with a toast, past the work's bounds; the switch applies all the same.
        emit TrackModuleService::GetInstance()->SnSyncTrack(copy);
    }
    if (controller_->scene() != nullptr) {
        controller_->scene()->update();
    }
    // Told last, when the id, the curve and the rendered pitch have all been changed, so that
    // listeners which render or save find the finished state. The switch itself adds no undo step
    // here.
    MarkSungChange(controller_->document(), track, pattern);
}

}  // namespace zerlin
