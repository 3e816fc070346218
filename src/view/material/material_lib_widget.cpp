/*
 * Shows the material library dock: a search box, a type switch and two lists, accompaniments and
 * rhythm patterns, with one visible at a time. The constructor builds the frame, InitView then
 * adds the lists and the player, and InitData comes last and sends the request through the
 * presenter. The answer arrives in ShowBeatMaterials and ShowFlowMaterials, which have uncached
 * files hashed on a worker pool before rows are built on the GUI thread. beat_entries_ and
 * flow_entries_ mirror the rows for the search. selected_row_ and current_row_ span both lists, so
 * one row at most is selected or previewed.
 */
#include "view/material/material_lib_widget.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QListWidget>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "app/services/home_module_service.h"
#include "models/network/material_data.h"
#include "view/material/item_tab_widget.h"
#include "view/material/material_data_item.h"
#include "view/material/material_files.h"
#include "view/material/material_lib_presenter.h"
#include "view/material/material_license_widget.h"
#include "view/singer/item_widget_list.h"
#include "view/singer/preview_player.h"
#include "view/singer/singer_search_widget.h"
#include "util/regular_file.h"
#include "util/worker_pool.h"
#include "view/theme/palette.h"
#include "view/widget/zl_toast.h"

namespace zerlin {
namespace {

// Key of the text search in filters_. Another filter needs a key of its own, and a row must pass
// them all to stay visible.
constexpr int kSearchFilter = 0;

const char kScrollBarStyle[] =
    "QListWidget{background:transparent;border:none;}"
    "QListWidget::item{background:transparent;border:none;}"
    "QScrollBar:vertical{background:" THEME_GROOVE ";width:16px;padding:4px;border:none;}"
    "QScrollBar::handle:vertical{background:" THEME_HANDLE ";width:8px;border-radius:4px;min-height:20px;}"
    "QScrollBar::handle:vertical:hover{background:" THEME_HANDLE_HOVER ";}"
    "QScrollBar:horizontal{background:" THEME_GROOVE ";height:16px;padding:4px;border:none;}"
    "QScrollBar::handle:horizontal{background:" THEME_HANDLE ";height:8px;border-radius:4px;min-width:20px;}"
    "QScrollBar::handle:horizontal:hover{background:" THEME_HANDLE_HOVER ";}"
    "QScrollBar::add-line,QScrollBar::sub-line{width:0px;height:0px;border:none;}"
    "QScrollBar::add-page,QScrollBar::sub-page{background:none;}";

// The indicator is shrunk to nothing so that the radio buttons look like two halves of one switch;
// the checked half swaps text and background colour.
const char kSwitchStyle[] =
    "QRadioButton{background-color:" THEME_BASE ";color:" THEME_TEXT_LIGHT ";border:none;font-size:12px;padding-left:12px;}"
    "QRadioButton::indicator{width:0px;height:0px;}"
    "QRadioButton:hover{background-color:" THEME_BORDER ";}"
    "QRadioButton:checked{background-color:" THEME_TEXT_LIGHT ";color:" THEME_BASE ";}";

// An empty part is found at position 0, so clearing the search box brings every row back.
bool Contains(const QString& text, const QString& part) { return text.indexOf(part) != -1; }
bool ContainsNoCase(const QString& text, const QString& part) { return text.indexOf(part, 0, Qt::CaseInsensitive) != -1; }

}  // namespace

MaterialLibWidget::MaterialLibWidget(QWidget* parent, PreviewPlayer* player) : QWidget(parent), player_(player) {
    BuildForm();
    // No parent object: the view owns it, so it goes (with its bus connections) before the view.
    presenter_ = std::make_unique<MaterialLibPresenter>(this, nullptr);
    presenter_->InitSn();
    // The lists came with the signed-in account's headers; the next account asks for its own.
    connect(HomeModuleService::GetInstance(), &HomeModuleService::SnUserEventLogoutByHomeService, this,
            &MaterialLibWidget::ClearMaterials);
}

void MaterialLibWidget::ClearMaterials() {
    // Hashing that is still under way holds the old number, so its result no longer adds rows for
    // the account that has left.
    ++generation_;
    if (current_row_ != nullptr && player_ != nullptr) {
        player_->Stop();
    }
    // These pointers and the entries refer to rows that are about to be deleted, so they are
    // cleared before the lists are emptied.
    current_row_ = nullptr;
    selected_row_ = nullptr;
    beat_entries_.clear();
    flow_entries_.clear();
    // Everything under each list's header goes: the rows and the attribution note.
    for (QListWidget* list : {static_cast<QListWidget*>(beat_list_), static_cast<QListWidget*>(flow_list_)}) {
        // Item 0 is the header added by InitView and has to survive. A list with a header, three
        // rows and the note shrinks from 5 items to 1.
        while (list->count() > 1) {
            // takeItem hands the item over to the caller, so it must be deleted here.
            delete list->takeItem(list->count() - 1);
        }
    }
}

// Defined where MaterialLibPresenter is a complete type, which unique_ptr needs to delete it.
MaterialLibWidget::~MaterialLibWidget() = default;

void MaterialLibWidget::BuildForm() {
    setObjectName(QStringLiteral("zerlin__MaterialLibWidget"));
    resize(434, 300);
    setMinimumWidth(200);
    setMaximumWidth(502);
    // A QWidget subclass paints a style sheet background only with this attribute. The object name
    // in the selector keeps the colour from spreading to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#zerlin__MaterialLibWidget{background-color:" THEME_BASE ";}"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* title_bar = new QWidget(this);
    title_bar->setObjectName(QStringLiteral("title_bar"));
    title_bar->setFixedHeight(30);
    title_bar->setAttribute(Qt::WA_StyledBackground);
    title_bar->setStyleSheet(QStringLiteral("#title_bar{background-color:" THEME_TITLE_BAR ";}"));
    auto* title_layout = new QHBoxLayout(title_bar);
    title_layout->setContentsMargins(12, 0, 12, 0);
    auto* title = new QLabel(tr("素材库"), title_bar);
    title->setObjectName(QStringLiteral("title_lb"));
    title->setStyleSheet(QStringLiteral("color:" THEME_TEXT_MUTED ";font-size:13px;"));
    title_layout->addWidget(title);
    title_layout->addStretch(1);
    outer->addWidget(title_bar);

    auto* search_bar = new QWidget(this);
    search_bar->setFixedHeight(62);
    auto* search_layout = new QHBoxLayout(search_bar);
    search_layout->setContentsMargins(12, 0, 12, 0);
    search_layout->setSpacing(10);
    search_ = new SingerSearchWidget(search_bar);
    search_->setFixedSize(197, 26);
    search_layout->addWidget(search_);
    auto* type_switch = new QWidget(search_bar);
    type_switch->setObjectName(QStringLiteral("type_switch"));
    type_switch->setFixedSize(126, 26);
    type_switch->setAttribute(Qt::WA_StyledBackground);
    type_switch->setStyleSheet(
        QStringLiteral("#type_switch{background-color:" THEME_BASE ";border:1px solid " THEME_BORDER ";border-radius:2px;}") +
        QLatin1String(kSwitchStyle));
    auto* switch_layout = new QHBoxLayout(type_switch);
    // The sizes add up exactly: two buttons of 62 and a margin of 1 on each side make 126, and a
    // height of 24 with the same margins makes 26.
    switch_layout->setContentsMargins(1, 1, 1, 1);
    switch_layout->setSpacing(0);
    type_bgm_ = new QRadioButton(type_switch);
    type_bgm_->setObjectName(QStringLiteral("type_bgm"));
    type_beat_ = new QRadioButton(type_switch);
    type_beat_->setObjectName(QStringLiteral("type_beat"));
    for (QRadioButton* button : {type_bgm_, type_beat_}) {
        button->setFixedSize(62, 24);
        switch_layout->addWidget(button);
    }
    search_layout->addWidget(type_switch);
    search_layout->addStretch(1);
    outer->addWidget(search_bar);

    list_container_ = new QWidget(this);
    list_container_->setObjectName(QStringLiteral("list_container"));
    list_container_->setAttribute(Qt::WA_StyledBackground);
    list_container_->setStyleSheet(QStringLiteral("#list_container{background-color:" THEME_PANEL_SIDE ";}"));
    outer->addWidget(list_container_, 1);
}

// Must run once, after the constructor and before InitData, because the answers are put into the
// lists made here.
void MaterialLibWidget::InitView() {
    // Lists.
    auto* list_layout = new QVBoxLayout(list_container_);
    list_layout->setContentsMargins(0, 0, 0, 0);
    list_layout->setSpacing(0);
    beat_list_ = new ItemWidgetList(list_container_);
    beat_list_->setObjectName(QStringLiteral("beat_list"));
    flow_list_ = new ItemWidgetList(list_container_);
    flow_list_->setObjectName(QStringLiteral("flow_list"));
    for (QListWidget* list : {beat_list_, flow_list_}) {
        list->setStyleSheet(QLatin1String(kScrollBarStyle));
        // The list's own selection is off; SelectChanged keeps the selected row instead, and does
        // so across both lists.
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setFocusPolicy(Qt::NoFocus);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list_layout->addWidget(list);
    }
    flow_list_->hide();

    // Type switch.
    type_bgm_->setText(tr("伴奏"));
    type_beat_->setText(tr("节奏型"));
    type_group_ = new QButtonGroup(this);
    type_group_->setExclusive(true);
    // The ids are what SwitchTab receives: 0 for accompaniments, 1 for rhythm patterns.
    type_group_->addButton(type_bgm_, 0);
    type_group_->addButton(type_beat_, 1);
    // idClicked reports only clicks, so this does not call SwitchTab; it matches flow_list_ having
    // been hidden above.
    type_bgm_->setChecked(true);
    connect(type_group_, &QButtonGroup::idClicked, this, &MaterialLibWidget::SwitchTab);

    // Search.
    search_->SetPlaceholderText(tr("伴奏搜索"));
    filters_[kSearchFilter] = &MaterialLibWidget::MatchSearchText;
    connect(search_, &SingerSearchWidget::ChangeText, this, &MaterialLibWidget::SearchTextChanged);

    // Headers.
    for (QListWidget* list : {beat_list_, flow_list_}) {
        // The header goes in as an ordinary item before any row. ClearMaterials relies on it being
        // item 0.
        auto* header = new ItemTabWidget(list == beat_list_, list);
        auto* item = new QListWidgetItem(list);
        item->setFlags(Qt::NoItemFlags);
        item->setSizeHint(header->size());
        list->setItemWidget(item, header);
    }

    // Player.
    if (player_ == nullptr) {
        player_ = new MediaPreviewPlayer(this);
    }
    // A player passed in by the caller becomes a child of the dock here and is deleted with it.
    player_->setParent(this);
    connect(player_, &PreviewPlayer::PositionChanged, this, &MaterialLibWidget::OnPositionChanged);
    connect(player_, &PreviewPlayer::EndOfMedia, this, &MaterialLibWidget::OnEndOfMedia);
}

void MaterialLibWidget::InitData() { presenter_->RequestMaterialData(QString()); }

void MaterialLibWidget::ShowBeatMaterials(QList<std::shared_ptr<MaterialData>> list) { ShowOnceHashed(list, true); }

void MaterialLibWidget::ShowFlowMaterials(QList<std::shared_ptr<MaterialData>> list) { ShowOnceHashed(list, false); }

void MaterialLibWidget::ShowOnceHashed(const QList<std::shared_ptr<MaterialData>>& materials, bool accompaniment) {
    std::vector<MaterialFiles::PendingDigest> pending = MaterialFiles::PendingDigests(materials);
    // With every digest cached, the rows appear within this call and no task is started.
    if (pending.empty()) {
        AddRows(materials, accompaniment);
        return;
    }
    ++lists_waiting_;
    // The copy ties this run to the current account. If it is 0 and a logout raises generation_ to
    // 1 meanwhile, the comparison below fails and no rows are added.
    const int generation = generation_;
    using Digests = std::vector<MaterialFiles::PendingDigest>;
    // A child of the dock: a dock closed meanwhile hears nothing; the hashing only reads files.
    auto* watcher = new QFutureWatcher<Digests>(this);
    // Connected before setFuture, so that a task that ends at once is still noticed. The lambda
    // holds its own copy of the list, which keeps the records alive until the rows are built.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, materials, accompaniment, generation] {
        watcher->deleteLater();
        --lists_waiting_;
        // Stored even when the generation has changed: a digest describes a file on disk, not an
        // account.
        MaterialFiles::StoreDigests(watcher->result());
        if (generation == generation_) {
            AddRows(materials, accompaniment);
        }
    });
    watcher->setFuture(QtConcurrent::run(zerlin::WorkerPool(), [pending = std::move(pending)]() mutable {
        MaterialFiles::ComputeDigests(pending);
        return pending;
    }));
}

void MaterialLibWidget::AddRows(const QList<std::shared_ptr<MaterialData>>& materials, bool accompaniment) {
    if (!accompaniment) {
        FillList(flow_list_, materials, false);
        return;
    }
    FillList(beat_list_, materials, true);
    // The note is not entered in beat_entries_, so a search never hides it; ClearMaterials removes
    // it along with the rows.
    auto* note = new MaterialLicenseWidget(beat_list_);
    auto* item = new QListWidgetItem(beat_list_);
    item->setFlags(Qt::NoItemFlags);
    item->setSizeHint(note->sizeHint());
    beat_list_->setItemWidget(item, note);
}

void MaterialLibWidget::FillList(QListWidget* list, const QList<std::shared_ptr<MaterialData>>& materials,
                                 bool accompaniment) {
    // Painting is held back until all rows are in, so a long list is not redrawn for each one.
    list->setUpdatesEnabled(false);
    for (const auto& material : materials) {
        auto* item = new QListWidgetItem();
        item->setFlags(Qt::NoItemFlags);
        auto* row = new MaterialDataItem(material, accompaniment, list);
        item->setSizeHint(row->sizeHint());
        // The item must be in the list before setItemWidget can attach the row to it. Its size
        // hint is already set, so it enters at its final height.
        list->addItem(item);
        list->setItemWidget(item, row);
        (list == beat_list_ ? beat_entries_ : flow_entries_).append({item, row, false});
        connect(row, &MaterialDataItem::SelectChanged, this, &MaterialLibWidget::SelectChanged);
        connect(row, &MaterialDataItem::PlayStatus, this, &MaterialLibWidget::PlayStatusChanged);
        connect(row, &MaterialDataItem::PosChanged, this, &MaterialLibWidget::PlayPosChanged);
    }
    list->setUpdatesEnabled(true);
}

MaterialDataItem* MaterialLibWidget::selected_row() const { return selected_row_; }

MaterialDataItem* MaterialLibWidget::current_row() const { return current_row_; }

QList<MaterialDataItem*> MaterialLibWidget::Rows(QListWidget* list) const {
    QList<MaterialDataItem*> rows;
    if (list == nullptr) {
        return rows;
    }
    for (int i = 0; i < list->count(); ++i) {
        // The cast gives null for the header and the note, so only material rows are returned,
        // hidden ones included.
        if (auto* row = qobject_cast<MaterialDataItem*>(list->itemWidget(list->item(i)))) {
            rows.append(row);
        }
    }
    return rows;
}

void MaterialLibWidget::SwitchTab(int id) {
    const bool beats = id == 0;
    search_->SetPlaceholderText(beats ? tr("伴奏搜索") : tr("节奏型搜索"));
    // No filtering is needed on a switch, because SearchTextChanged has already filtered both
    // lists. A running preview is left alone too.
    beat_list_->setVisible(beats);
    flow_list_->setVisible(!beats);
}

void MaterialLibWidget::SearchTextChanged() {
    search_text_ = search_->GetText();
    FilterList(beat_list_);
    FilterList(flow_list_);
}

void MaterialLibWidget::FilterList(QListWidget* list) {
    for (RowEntry& entry : list == beat_list_ ? beat_entries_ : flow_entries_) {
        bool pass = true;
        // The loop ends at the first filter that rejects the row.
        for (auto it = filters_.begin(); pass && it != filters_.end(); ++it) {
            pass = (this->*(it->second))(entry.item, entry.row);
        }
        // Only a change touches the view: re-hiding a hidden row still costs a layout pass.
        if (entry.hidden == pass) {
            // Equal values mean that the view is out of date. A visible row (hidden false) that
            // fails (pass false) gets hidden, and a hidden row (true) that passes (true) is shown
            // again.
            entry.hidden = !pass;
            entry.item->setHidden(!pass);
        }
    }
}

bool MaterialLibWidget::MatchSearchText(QListWidgetItem* /*item*/, MaterialDataItem* row) {
    // Dereferenced without a check: MaterialLibPresenter has already dropped null records.
    const MaterialData& m = *row->material();
    const QString& t = search_text_;
    if (ContainsNoCase(m.title(), t)) {
        return true;
    }
    // Formatted once per row: a keystroke over hundreds of rows formats nothing.
    for (const QString& number : row->search_numbers()) {
        if (Contains(number, t)) {
            return true;
        }
    }
    // Tone, style and author are searched for accompaniments only; a rhythm pattern matches by its
    // title or its numbers.
    return m.type() == QLatin1String("beat") &&
           (ContainsNoCase(m.tone(), t) || ContainsNoCase(m.style(), t) || ContainsNoCase(m.author(), t));
}

void MaterialLibWidget::SelectChanged(MaterialDataItem* item) {
    // A repeated selection has to stop here, or the row would be selected and then deselected
    // again as the old one.
    if (item == selected_row_) {
        return;
    }
    item->SetSelected(true);
    if (selected_row_ != nullptr) {
        selected_row_->SetSelected(false);
    }
    selected_row_ = item;
}

void MaterialLibWidget::PlayStatusChanged(MaterialDataItem* item, bool play, QString path) {
    if (play) {
        // Only a regular file goes to the player: a FIFO or a device put where a downloaded
        // material was would hold it for good. The check opens nothing else.
        const FileReadStatus file = RegularFile::Open(path).status();
        if (file != FileReadStatus::kOk) {
            // A refused file leaves current_row_ and the player untouched, so a preview of another
            // row goes on.
            item->SetPlaying(false);
            ZLToast::GetInstance()->ShowToast(
                ZLToast::kError, file == FileReadStatus::kNotRegular
                                     ? tr("无法试听：“%1”不是普通文件（管道、设备或文件夹）").arg(QFileInfo(path).fileName())
                                     : tr("无法试听：无法读取“%1”").arg(QFileInfo(path).fileName()));
            return;
        }
        // Only the old row's look is reset; the player needs no Stop, as it is given a new source
        // below.
        if (current_row_ != nullptr && current_row_ != item) {
            current_row_->SetPlaying(false);
        }
        item->SetPlaying(true);
        player_->SetSource(QUrl::fromLocalFile(path));
        player_->Play();
    } else {
        item->SetPlaying(false);
        player_->Stop();
    }
    // Set after a stop as well, so current_row_ means the row last started or stopped, not
    // necessarily one that is playing.
    current_row_ = item;
}

void MaterialLibWidget::PlayPosChanged(float ratio) {
    if (current_row_ != nullptr) {
        // A ratio of 0.25 in a file of 120000 ms seeks to 30000 ms.
        player_->SetPosition(static_cast<qint64>(static_cast<float>(player_->Duration()) * ratio));
    }
}

void MaterialLibWidget::OnPositionChanged(qint64 position) {
    if (current_row_ != nullptr) {
        // The row takes int milliseconds, which is enough for about 24 days of audio.
        current_row_->SetProgress(static_cast<int>(position), static_cast<int>(player_->Duration()));
    }
}

void MaterialLibWidget::OnEndOfMedia() {
    if (current_row_ != nullptr) {
        // current_row_ is kept, so the row that has just ended remains the current one.
        current_row_->SetPlaying(false);
    }
}

}  // namespace zerlin
