/*
 * Collects the options for a MIDI import and hands them to the opener in one ConfirmImport signal.
 * BuildForm creates the parts for every case; the constructor then hides what the given kind does
 * not need, so the slots can use the members without null tests. Of the two rap mode boxes, one
 * serves a new track and one an existing rap track; both are kept on the same text, from which
 * rap_type_ is derived. SetMidiTracks fills the list, and SetWorkHasContent adapts the tempo
 * choice to the project.
 */
#include "view/dialog/import_midi_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <tuple>

#include "view/dialog/dialog_look.h"
#include "view/theme/palette.h"
#include "view/widget/menu_common.h"
#include "view/widget/rendered_icon.h"
#include "view/widget/zl_tool_tiper.h"

namespace zerlin {

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 440;
// A new track needs its kind chosen, which takes 50 pixels more: the content grows from 350 to 400
// and the window from 440 to 490. Change both pairs by the same amount, or the space left for
// title and buttons changes too.
constexpr int kNewTrackHeight = 490;
constexpr int kContentHeight = 350;
constexpr int kNewTrackContentHeight = 400;
// These values leave the dialog as the last argument of ConfirmImport, so its receiver has to know
// them. They are not the menu positions, which are 0 and 1.
constexpr int kRhythmType = 1;
constexpr int kFreeType = 3;

constexpr char kImportMidiStyle[] =
    "QLabel#label{color:" THEME_TEXT ";font-size:12px;background-color:" THEME_HEAD_BAR ";border-top-left-radius:4px;"
    "border-top-right-radius:4px;}"
    "QWidget#widget{background-color:" THEME_PANEL ";border-bottom-left-radius:4px;border-bottom-right-radius:4px;}"
    "QLabel,QCheckBox,QRadioButton{color:white;font-size:12px;}"
    "QFrame#list_parent{background-color:" THEME_HEAD_BAR ";border-radius:4px;}"
    "QListWidget#list_view{background:transparent;border:none;outline:none;}"
    "QScrollBar:vertical{width:4px;background:transparent;margin:0px;}"
    "QScrollBar::handle:vertical{background-color:" THEME_HANDLE_SOFT ";border-radius:2px;min-height:20px;}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"
    "QWidget#tone_layout_5,QWidget#tone_layout_3{background-color:" THEME_BASE ";border-radius:4px;}"
    "QPushButton#tone_click_bt_5,QPushButton#tone_click_bt_3{border:none;background:transparent;}"
    "QCheckBox::indicator{width:14px;height:14px;}"
    "QCheckBox::indicator:unchecked{image:url(:/img/tips/check_box_uncheck);}"
    "QCheckBox::indicator:checked{image:url(:/img/tips/check_box_check);}"
    "QRadioButton::indicator:checked{image:url(:/img/tips/radio_check1);}"
    "QRadioButton::indicator:unchecked{image:url(:/img/tips/radio_uncheck1);}"
    "QPushButton#cancel_bt,QPushButton#post_bt{color:white;font-size:10px;border-radius:4px;}"
    "QPushButton#cancel_bt{background-color:" THEME_BUTTON_SECONDARY ";}"
    "QPushButton#post_bt{background-color:" THEME_ACCENT ";}";

using dialog_look::Named;

// The two mode names are keys as well as labels: ShowRapTypeMenu finds the current entry by its
// text, and UpdateRapType compares the label with them. They must differ in every translation; if
// they were equal, the rhythm test would match first and the free mode could not be chosen.
QString RhythmText() { return QObject::tr("节奏"); }
QString FreeText() { return QObject::tr("自由"); }
QString RhythmTip() { return QObject::tr("根据音符的节奏进行演唱"); }
QString FreeTip() { return QObject::tr("根据音符的节奏和音高进行演唱"); }

/// The rap mode box: the chosen mode's name and the button that opens the mode menu.
QWidget* ModeBox(const char* box_name, const char* text_name, const char* button_name, QWidget* parent,
                 QLabel** text, QPushButton** button) {
    // The label and button are handed back through `text` and `button`, which must not be null;
    // BuildForm passes the addresses of its members. The label starts on the rhythm mode, in step
    // with the rap_type_ set in the constructor.
    auto* box = Named(new QWidget(parent), box_name);
    box->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(2);
    *text = Named(new QLabel(RhythmText(), box), text_name);
    (*text)->setFixedWidth(40);
    (*text)->setAlignment(Qt::AlignCenter);
    *button = Named(new QPushButton(box), button_name);
    (*button)->setFixedSize(14, 14);
    (*button)->setIcon(QIcon(QStringLiteral(":/img/tips/up_down1")));
    (*button)->setIconSize(QSize(10, 14));
    (*button)->setAutoDefault(false);
    row->addWidget(*text);
    row->addWidget(*button);
    return box;
}

// `parent` must not be null, because its pixel ratio is read for rendering the picture.
QLabel* QuestionMark(const char* name, QWidget* parent) {
    auto* label = Named(new QLabel(parent), name);
    label->setFixedWidth(14);
    label->setPixmap(RenderedIcon(QStringLiteral(":/img/tips/question"), QSize(14, 14), parent->devicePixelRatioF()));
    return label;
}

}  // namespace

// With `kind` 1, an existing rap track, the lower mode row stays. With 2, a new track, the choice
// between singing and rap stays and the window grows. Any other value counts as an existing
// singing track and shows neither. BuildForm has to come before these branches, since they work on
// the widgets it creates.
ImportMidiDialog::ImportMidiDialog(int kind, QWidget* parent) : QDialog(parent) {
    is_sing_track_ = true;
    rap_type_ = kRhythmType;
    BuildForm();

    if (kind == 1) {
        is_sing_track_ = false;
        new_track_kind_container_->hide();
        content_column_->setContentsMargins(12, 20, 12, 12);
    } else if (kind == 2) {
        is_sing_track_ = true;
        rap_mode_row_->hide();
        content_frame_->setFixedHeight(kNewTrackContentHeight);
        // Comes after the fixed size set in BuildForm and replaces just the height; the width
        // stays 360.
        setFixedHeight(kNewTrackHeight);
    } else {
        is_sing_track_ = true;
        new_track_kind_container_->hide();
        rap_mode_row_->hide();
        content_column_->setContentsMargins(12, 25, 12, 12);
    }

    list_view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always present keeps the rows equally wide for short and long track lists.
    list_view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);

    connect(post_bt_, &QPushButton::clicked, this, &ImportMidiDialog::onPost);
    connect(cancel_bt_, &QPushButton::clicked, this, &ImportMidiDialog::onCancel);
    connect(new_track_rap_mode_button_, &QPushButton::clicked, this, &ImportMidiDialog::ShowRapTypeMenu);
    connect(rap_mode_button_, &QPushButton::clicked, this, &ImportMidiDialog::ShowRapTypeMenu);
    // clicked reports the user's action and not setChecked(), so ticking the radio button in
    // BuildForm does not call ChooseSingTrack; the starting value comes from the constructor.
    connect(sing_track_radio_, &QRadioButton::clicked, this, [this] { ChooseSingTrack(true); });
    connect(rap_track_radio_, &QRadioButton::clicked, this, [this] { ChooseSingTrack(false); });

    // The tips hang on the question marks made in BuildForm and start with the text of the initial
    // mode. UpdateRapType uses both without a null test, so both are made for every kind.
    new_track_rap_mode_tip_ = new ZLToolTiper(new_track_rap_mode_help_, 0, RhythmTip(), QString());
    rap_mode_tip_ = new ZLToolTiper(rap_mode_help_, 0, RhythmTip(), QString());

    // A new track starts as a singing track, so its mode row stays hidden until
    // ChooseSingTrack(false) shows it.
    new_track_rap_mode_row_->hide();
}

// The order in which parts join content_column_ is their order on screen. The track list alone is
// added with stretch, so it takes up the height that the other rows leave, also after the
// constructor has hidden some of them.
void ImportMidiDialog::BuildForm() {
    setObjectName(QStringLiteral("ImportMidiDialog"));
    setWindowTitle(tr("导入midi"));
    setFixedSize(kWidth, kHeight);
    setStyleSheet(QString::fromLatin1(kImportMidiStyle));

    auto* body_column = dialog_look::AddTitleAndBody(this, tr("导入midi"), QMargins(29, 0, 20, 0));
    QWidget* const body = body_column->parentWidget();

    content_frame_ = Named(new QFrame(body), "content_layout");
    content_frame_->setFixedHeight(kContentHeight);
    content_column_ = Named(new QVBoxLayout(content_frame_), "verticalLayout_3");
    content_column_->setContentsMargins(12, 20, 12, 12);
    content_column_->setSpacing(10);
    body_column->addWidget(content_frame_);

    // The choice of a new track's kind, with its own mode row for a rap track.
    new_track_kind_container_ = Named(new QWidget(content_frame_), "midi_type_container");
    auto* type_column = Named(new QVBoxLayout(new_track_kind_container_), "verticalLayout_4");
    type_column->setContentsMargins(0, 0, 0, 0);
    type_column->setSpacing(10);
    type_column->addWidget(Named(new QLabel(tr("选择你想要新建的轨道类型"), new_track_kind_container_), "tips1_text"));
    auto* cb2_widget = Named(new QWidget(new_track_kind_container_), "cb2_widget");
    auto* cb2_row = Named(new QHBoxLayout(cb2_widget), "horizontalLayout_2");
    cb2_row->setContentsMargins(0, 0, 0, 0);
    cb2_row->setSpacing(16);
    sing_track_radio_ = Named(new QRadioButton(tr("歌声轨"), cb2_widget), "cb2_1_bt");
    sing_track_radio_->setFixedWidth(80);
    sing_track_radio_->setChecked(true);
    rap_track_radio_ = Named(new QRadioButton(tr("说唱轨"), cb2_widget), "cb2_2_bt");
    cb2_row->addWidget(sing_track_radio_);
    cb2_row->addWidget(rap_track_radio_);
    cb2_row->addStretch(1);
    type_column->addWidget(cb2_widget);
    auto* widget_7 = Named(new QWidget(new_track_kind_container_), "widget_7");
    // This holder keeps its 20 pixels while the mode row inside it is hidden, so switching between
    // singing and rap does not move the list below.
    widget_7->setFixedHeight(20);
    auto* widget_7_row = Named(new QHBoxLayout(widget_7), "horizontalLayout_3");
    widget_7_row->setContentsMargins(0, 0, 0, 0);
    new_track_rap_mode_row_ = Named(new QWidget(widget_7), "rap_type_switch_2");
    auto* switch_2_row = Named(new QHBoxLayout(new_track_rap_mode_row_), "horizontalLayout_4");
    switch_2_row->setContentsMargins(0, 0, 0, 0);
    switch_2_row->setSpacing(2);
    auto* label_14 = Named(new QLabel(tr("合成模式"), new_track_rap_mode_row_), "label_14");
    label_14->setFixedSize(50, 20);
    switch_2_row->addWidget(label_14);
    switch_2_row->addWidget(ModeBox("tone_layout_5", "tone_text_label_5", "tone_click_bt_5", new_track_rap_mode_row_,
                                    &new_track_rap_mode_label_, &new_track_rap_mode_button_));
    new_track_rap_mode_help_ = QuestionMark("label_15", new_track_rap_mode_row_);
    switch_2_row->addWidget(new_track_rap_mode_help_);
    switch_2_row->addStretch(1);
    widget_7_row->addWidget(new_track_rap_mode_row_);
    type_column->addWidget(widget_7);
    content_column_->addWidget(new_track_kind_container_);

    content_column_->addWidget(Named(new QLabel(tr("请选择需要导入的midi轨道"), content_frame_), "tips1_text_2"));

    auto* list_parent = Named(new QFrame(content_frame_), "list_parent");
    auto* list_column = Named(new QVBoxLayout(list_parent), "verticalLayout_5");
    list_column->setContentsMargins(10, 6, 10, 6);
    list_column->setSpacing(4);
    auto* header = Named(new QWidget(list_parent), "list_header");
    auto* header_row = Named(new QHBoxLayout(header), "horizontalLayout_5");
    header_row->setContentsMargins(0, 0, 0, 0);
    header_row->setSpacing(43);
    auto* label_5 = Named(new QLabel(tr("选择"), header), "label_5");
    label_5->setFixedWidth(26);
    auto* label_3 = Named(new QLabel(tr("音符数量"), header), "label_3");
    label_3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header_row->addWidget(label_5);
    header_row->addWidget(Named(new QLabel(tr("轨道名称"), header), "label_4"), 1);
    header_row->addWidget(label_3);
    list_column->addWidget(header);
    list_view_ = Named(new QListWidget(list_parent), "list_view");
    list_view_->setSelectionMode(QAbstractItemView::NoSelection);
    list_view_->setFocusPolicy(Qt::NoFocus);
    list_column->addWidget(list_view_, 1);
    content_column_->addWidget(list_parent, 1);

    // The rap mode of an existing rap track.
    rap_mode_row_ = Named(new QWidget(content_frame_), "midi_type_switch");
    rap_mode_row_->setMinimumHeight(20);
    auto* switch_row = Named(new QHBoxLayout(rap_mode_row_), "horizontalLayout_6");
    switch_row->setContentsMargins(0, 0, 0, 0);
    switch_row->setSpacing(5);
    auto* label_10 = Named(new QLabel(tr("合成模式"), rap_mode_row_), "label_10");
    label_10->setFixedSize(60, 20);
    switch_row->addWidget(label_10);
    switch_row->addWidget(ModeBox("tone_layout_3", "tone_text_label_3", "tone_click_bt_3", rap_mode_row_,
                                  &rap_mode_label_, &rap_mode_button_));
    rap_mode_help_ = QuestionMark("label_11", rap_mode_row_);
    switch_row->addWidget(rap_mode_help_);
    switch_row->addStretch(1);
    content_column_->addWidget(rap_mode_row_);

    import_tempo_box_ = Named(new QCheckBox(tr("同步导入曲速"), content_frame_), "import_bpm_cb");
    import_tempo_box_->setChecked(true);
    content_column_->addWidget(import_tempo_box_);
    // What the tempo box will do to the work, said before the user confirms.
    import_tempo_tip_ = Named(new QLabel(content_frame_), "import_bpm_tip");
    import_tempo_tip_->setWordWrap(true);
    import_tempo_tip_->setStyleSheet(QStringLiteral("color:" THEME_TEXT_HINT ";font-size:11px;"));
    content_column_->addWidget(import_tempo_tip_);
    // The box was ticked before this connection, so that change sent nothing here. The direct call
    // below writes the first text, and it needs the tip label to exist already.
    connect(import_tempo_box_, &QCheckBox::toggled, this, &ImportMidiDialog::UpdateTempoTip);
    UpdateTempoTip();
    import_lyrics_box_ = Named(new QCheckBox(tr("同步导入歌词信息"), content_frame_), "impot_lrc_cb");
    import_lyrics_box_->setChecked(true);
    content_column_->addWidget(import_lyrics_box_);

    auto* bottom = Named(new QWidget(body), "bottom_layout");
    auto* bottom_row = Named(new QHBoxLayout(bottom), "horizontalLayout_7");
    bottom_row->setContentsMargins(0, 19, 19, 19);
    bottom_row->setSpacing(20);
    bottom_row->addStretch(1);
    std::tie(cancel_bt_, post_bt_) = dialog_look::AddCancelPostButtons(bottom_row, bottom, QSize(60, 22));
    body_column->addWidget(bottom);
}

// Rows are appended, so a second call adds to the first, and an empty list adds nothing. Each row
// widget gets the track's shared pointer; the choice of tracks is not read back here, and
// ConfirmImport carries just the options.
void ImportMidiDialog::SetMidiTracks(QList<std::shared_ptr<SimpleMidiTrack>> tracks) {
    for (const std::shared_ptr<SimpleMidiTrack>& track : tracks) {
        auto* item = new QListWidgetItem();
        item->setSizeHint(QSize(266, 32));
        // Never selectable: the row's own box is the choice.
        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        list_view_->addItem(item);
        // The item must be in the list before a widget can be set on it. The list then owns both,
        // and the size hint above fixes the row height at 32, as a row does not take its size from
        // the widget.
        list_view_->setItemWidget(item, new ItemImportMidi(track, list_view_));
    }
}

// rap_type_ is left alone: after choosing rap, then the free mode, then singing again,
// ConfirmImport still carries 3 beside a true singing flag, and going back to rap shows the free
// mode again.
void ImportMidiDialog::ChooseSingTrack(bool sing) {
    is_sing_track_ = sing;
    new_track_rap_mode_row_->setVisible(!sing);
}

// Serves both mode buttons. Reading the new track's label is enough even when the other box was
// clicked, because the handler below writes the chosen text to both. show() returns at once, so
// the choice arrives later through triggered.
void ImportMidiDialog::ShowRapTypeMenu() {
    auto* menu = new MenuCommon(90, this);
    const QStringList items{RhythmText(), FreeText()};
    menu->SetItems(items, static_cast<int>(items.indexOf(new_track_rap_mode_label_->text())));
    connect(menu, &QMenu::triggered, this, [this](QAction* action) {
        new_track_rap_mode_label_->setText(action->text());
        rap_mode_label_->setText(action->text());
        UpdateRapType();
    });
    menu->move(QCursor::pos());
    menu->show();
}

// Turns the label's text into the number to send and updates both tips: 节奏 gives 1, 自由 gives 3. A
// text that matches neither leaves the mode and the tips as they were.
void ImportMidiDialog::UpdateRapType() {
    const QString mode = new_track_rap_mode_label_->text();
    if (mode == RhythmText()) {
        rap_type_ = kRhythmType;
        new_track_rap_mode_tip_->SetTitle(RhythmTip());
        rap_mode_tip_->SetTitle(RhythmTip());
    } else if (mode == FreeText()) {
        rap_type_ = kFreeType;
        new_track_rap_mode_tip_->SetTitle(FreeTip());
        rap_mode_tip_->SetTitle(FreeTip());
    }
}

// Overwrites the user's tick, so it belongs before the dialog is shown. The flag is stored first
// because setChecked() may run UpdateTempoTip at once, and that reads it.
void ImportMidiDialog::SetWorkHasContent(bool hasContent) {
    work_has_content_ = hasContent;
    // A work that already holds notes or clips keeps its tempo unless the user asks otherwise.
    import_tempo_box_->setChecked(!hasContent);
    // Needed when the tick does not change: for an empty project the box is already ticked, so
    // toggled does not fire.
    UpdateTempoTip();
}

// A clear box wins over the flag, since the project then keeps its tempo. With the box ticked, the
// longer text about notes and clips changing speed appears just for a project that has content.
void ImportMidiDialog::UpdateTempoTip() {
    if (!import_tempo_box_->isChecked()) {
        import_tempo_tip_->setText(tr("保留工程现有曲速"));
    } else if (work_has_content_) {
        import_tempo_tip_->setText(tr("将用MIDI文件的曲速替换工程的全部曲速，已有音符和音频片段会随之变快或变慢"));
    } else {
        import_tempo_tip_->setText(tr("将用MIDI文件的曲速替换工程的全部曲速"));
    }
}

// The signal goes out before accept(), while the dialog still exists, and carries the options as
// values. The opener should take them from the signal, because the closed dialog deletes itself.
void ImportMidiDialog::onPost() {
    emit ConfirmImport(import_tempo_box_->isChecked(), import_lyrics_box_->isChecked(), is_sing_track_, rap_type_);
    accept();
}

void ImportMidiDialog::onCancel() { reject(); }

}  // namespace zerlin
