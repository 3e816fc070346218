/*
 * Shows the singer library as a filtered list of rows and plays one sample at a time. The
 * presenter delivers the singers through ShowSingerList, which builds the category chips and one
 * row widget per singer. Chip, favourites box and search text each store or hold their own state
 * and then call RefreshSingerFilter, which runs every row through the filter table and hides those
 * that fail. Rows report play and stop to PlayStatusChanged, which drives the shared player and
 * remembers the row in last_row_, so that the next row to start, or the end of the sample, can
 * reset it.
 */
#include "view/singer/singer_list_widget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QStringList>
#include <QUrl>
#include <QVBoxLayout>

#include "center/singer_handle.h"
#include "view/singer/item_singer_list_widget.h"
#include "view/singer/item_widget_list.h"
#include "view/singer/preview_player.h"
#include "view/singer/singer_list_widget_presenter.h"
#include "view/singer/singer_search_widget.h"
#include "view/theme/palette.h"
#include "works/bean/ai_singer.h"

namespace zerlin {
namespace {

// Each text is both a chip's label and the key kept in its "category" property, which TagFilter
// compares with these same constants; changing one side alone would break the match.
const QString kAll = QStringLiteral("全部");
const QString kHot = QStringLiteral("热门");
const QString kNewest = QStringLiteral("最新");
const QString kMale = QStringLiteral("男声");
const QString kFemale = QStringLiteral("女声");
// With two-character labels a full line takes 6 chips of 31 px and 5 gaps of 5 px, 211 px in all,
// within the 226 px that the margins leave of the 240 px container.
constexpr int kChipsPerLine = 6;

// The singer's metadata must not be null; TagFilter tests that before calling. The label has to
// match exactly, including case.
bool HasStatus(const AISinger& singer, const QString& label) {
    for (const auto& status : singer.metadata()->status()) {
        if (status != nullptr && status->label() == label) {
            return true;
        }
    }
    return false;
}

// "&" would mark a mnemonic on a button.
QString ChipLabel(const QString& category) {
    // "R&B" becomes "R&&B", which the button draws as "R&B". The unescaped text stays in the
    // chip's property for filtering.
    QString label = category;
    return label.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// Allows 10 px per character plus 11, so a two-character label gets 31. "R&B" has three characters
// and would get 41, but its narrower letters are given the same 31.
int ChipWidth(const QString& category) {
    if (category == QLatin1String("R&B")) {
        return 31;
    }
    return 10 * static_cast<int>(category.size()) + 11;
}

}  // namespace

SingerListWidget::SingerListWidget(QWidget* parent, PreviewPlayer* player) : QWidget(parent), current_chip_(kAll) {
    // The form comes before the presenter, so the widgets used by InitView and ShowSingerList
    // exist whenever the presenter first calls back.
    BuildForm();
    presenter_ = new SingerListWidgetPresenter(this, this);
    presenter_->InitSn();
    player_ = player != nullptr ? player : new MediaPreviewPlayer(this);
    // A player passed in is owned by this widget from here on, just like the one made by default.
    player_->setParent(this);
    connect(player_, &PreviewPlayer::EndOfMedia, this, &SingerListWidget::OnEndOfMedia);
}

SingerListWidget::~SingerListWidget() = default;

void SingerListWidget::BuildForm() {
    setObjectName(QStringLiteral("zerlin__SingerListWidget"));
    setFixedWidth(258);
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the colour set below would not show.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#zerlin__SingerListWidget{background-color:" THEME_BASE ";}"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(6);

    auto* top = new QHBoxLayout();
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(5);
    search_ = new SingerSearchWidget(this);
    all_collected_cb_ = new QCheckBox(this);
    all_collected_cb_->setObjectName(QStringLiteral("all_collected_cb_"));
    all_collected_cb_->setFixedSize(26, 26);
    all_collected_cb_->setStyleSheet(QStringLiteral(
        "QCheckBox{background:transparent;spacing:0px;}"
        "QCheckBox::indicator{width:26px;height:26px;}"
        "QCheckBox::indicator:unchecked{image:url(:/img/singer/star_unchecked);}"
        "QCheckBox::indicator:unchecked:hover{image:url(:/img/singer/star_hover);}"
        "QCheckBox::indicator:checked{image:url(:/img/singer/star_checked);}"));
    top->addWidget(search_);
    top->addWidget(all_collected_cb_);
    top->addStretch(1);
    outer->addLayout(top);

    tag_container_ = new QWidget(this);
    tag_container_->setObjectName(QStringLiteral("tag_container"));
    tag_container_->setFixedWidth(240);
    outer->addWidget(tag_container_);
    chip_group_ = new QButtonGroup(this);
    // The group makes the chips exclusive across all lines. A button's own auto-exclusive mode
    // works only among siblings, and each line of chips has its own parent widget, so BuildChips
    // turns that mode off.
    chip_group_->setExclusive(true);
    connect(chip_group_, &QButtonGroup::buttonClicked, this, &SingerListWidget::OnChipClicked);

    empty_collection_lb_ = new QLabel(tr("暂未收藏任何歌手"), this);
    empty_collection_lb_->setObjectName(QStringLiteral("empty_collection_lb_"));
    empty_collection_lb_->setAlignment(Qt::AlignCenter);
    empty_collection_lb_->setMinimumHeight(30);
    empty_collection_lb_->setStyleSheet(QStringLiteral("color:" THEME_TEXT_MUTED ";font-size:12px;"));
    outer->addWidget(empty_collection_lb_);

    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("singer_list_frame_"));
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(
        QStringLiteral("#singer_list_frame_{border:1px solid " THEME_BORDER ";border-radius:6px;background:" THEME_BASE ";}"));
    auto* frame_layout = new QVBoxLayout(frame);
    frame_layout->setContentsMargins(6, 6, 0, 6);
    singer_list_widget_ = new ItemWidgetList(frame);
    singer_list_widget_->setObjectName(QStringLiteral("singer_list_widget_"));
    singer_list_widget_->setStyleSheet(
        QStringLiteral("QListWidget{background:transparent;border:none;}QListWidget::item{background:transparent;}"));
    frame_layout->addWidget(singer_list_widget_);
    outer->addWidget(frame, 1);
}

void SingerListWidget::InitView() {
    empty_collection_lb_->hide();
    connect(search_, &SingerSearchWidget::ChangeText, this, &SingerListWidget::SlTextChanged);
    connect(all_collected_cb_, &QCheckBox::stateChanged, this, &SingerListWidget::SlAllCollectedChanged);
    connect(SingerHandle::GetInstance(), &SingerHandle::SnPreparedSingerAvatarSuccess, this,
            &SingerListWidget::SlPreparedSingerAvatarSuccess);
    connect(SingerHandle::GetInstance(), &SingerHandle::SnPreparedSingerTrackBgSuccess, this,
            &SingerListWidget::SlPreparedSingerTrackBgSuccess);
}

void SingerListWidget::InitData() {
    // The table is filled before the presenter loads any data, because a refresh with a missing
    // entry would skip that test and let rows through.
    filters_[kTagFilter] = &SingerListWidget::TagFilter;
    filters_[kCollectFilter] = &SingerListWidget::CollectFilter;
    filters_[kSearchFilter] = &SingerListWidget::SearchFilter;
    presenter_->InitData();
}

// Meant to run once per widget: rows are appended to those already there, and BuildChips installs
// a layout on the chip container. Null singers get no row, so a row's position can be lower than
// the singer's place in the catalogue.
void SingerListWidget::ShowSingerList(QList<std::shared_ptr<AISinger>> singers) {
    BuildChips(singers);
    singer_list_widget_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    singer_list_widget_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    singer_list_widget_->setSelectionMode(QAbstractItemView::NoSelection);
    singer_list_widget_->setSpacing(6);
    QList<ItemSingerListWidget*> rows;
    for (const auto& singer : singers) {
        if (singer == nullptr) {
            continue;
        }
        auto* row = new ItemSingerListWidget(singer, this);
        row->InitItem();
        auto* item = new QListWidgetItem();
        // The list takes the row's size from this hint, not from the row widget.
        item->setSizeHint(QSize(228, 64));
        singer_list_widget_->addItem(item);
        // The item must already be in the list, since the widget is attached to its model index.
        // The list then owns both, and entries_ only points to them.
        singer_list_widget_->setItemWidget(item, row);
        entries_.append({item, row, false});
        connect(row, &ItemSingerListWidget::SnSingerItemCollectStateChange, this,
                &SingerListWidget::SlSingerItemCollectStateChange);
        rows.append(row);
    }
    for (ItemSingerListWidget* row : rows) {
        connect(row, &ItemSingerListWidget::PlayStatus, this, &SingerListWidget::PlayStatusChanged);
    }
}

void SingerListWidget::BuildChips(const QList<std::shared_ptr<AISinger>>& singers) {
    QStringList categories{kAll, kHot, kNewest};
    for (const auto& singer : singers) {
        if (singer == nullptr || singer->metadata() == nullptr || singer->metadata()->tags().isEmpty()) {
            continue;
        }
        // Only a singer's first tag makes a chip, in order of first appearance, although TagFilter
        // later accepts a match on any tag. First tags A, B, A give the three fixed chips, then A,
        // B, male and female: seven chips, so six on one line and one on the next.
        const QString& first = singer->metadata()->tags().first();
        if (!categories.contains(first)) {
            categories.append(first);
        }
    }
    categories << kMale << kFemale;

    auto* layout = new QVBoxLayout(tag_container_);
    layout->setContentsMargins(8, 6, 6, 6);
    layout->setSpacing(5);
    QHBoxLayout* line = nullptr;
    for (int i = 0; i < categories.size(); ++i) {
        if (i % kChipsPerLine == 0) {
            auto* line_widget = new QWidget(tag_container_);
            line_widget->setStyleSheet(QStringLiteral("border:none;background-color:" THEME_BASE ";"));
            line = new QHBoxLayout(line_widget);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(5);
            line->setAlignment(Qt::AlignLeft);
            layout->addWidget(line_widget);
        }
        auto* chip = new QRadioButton(ChipLabel(categories[i]), tag_container_);
        chip->setProperty("category", categories[i]);
        chip->setAutoRepeat(false);
        chip->setAutoExclusive(false);
        chip->setFixedHeight(18);
        chip->setFixedWidth(ChipWidth(categories[i]));
        chip->setStyleSheet(QStringLiteral(
            "QRadioButton{background-color:" THEME_BASE ";color:" THEME_TEXT_LIGHT ";border:1px solid " THEME_BORDER ";border-radius:2px;"
            "font-size:9px;padding-left:3px;}"
            "QRadioButton::indicator{width:0px;height:0px;}"
            "QRadioButton:hover{background-color:" THEME_BORDER ";}"
            "QRadioButton:checked{background-color:" THEME_TEXT_LIGHT ";color:" THEME_BASE ";}"));
        chip_group_->addButton(chip, i);
        line->addWidget(chip);
    }
    // The id equals the chip's index, so 0 is the "all" chip. setChecked does not emit
    // buttonClicked, so no filtering runs here; current_chip_ already starts as the same category.
    if (QAbstractButton* first = chip_group_->button(0)) {
        first->setChecked(true);
    }
}

void SingerListWidget::OnChipClicked(QAbstractButton* chip) {
    const QString category = chip->property("category").toString();
    if (chip->isChecked()) {
        current_chip_ = category;
        for (QAbstractButton* other : chip_group_->buttons()) {
            if (other != chip) {
                other->setChecked(false);
            }
        }
    }
    RefreshSingerFilter();
}

ItemSingerListWidget* SingerListWidget::last_audition_row() const { return last_row_; }

int SingerListWidget::RowCount() const { return singer_list_widget_->count(); }

ItemSingerListWidget* SingerListWidget::RowAt(int index) const {
    return qobject_cast<ItemSingerListWidget*>(singer_list_widget_->itemWidget(singer_list_widget_->item(index)));
}

// Searches hidden rows too and returns the first match, or null if the id has no row. Rows are
// built for non-null singers only, which is why the singer is used unchecked.
ItemSingerListWidget* SingerListWidget::FindRow(const QString& singer_id) const {
    for (int i = 0; i < RowCount(); ++i) {
        ItemSingerListWidget* row = RowAt(i);
        if (row != nullptr && row->singer()->id() == singer_id) {
            return row;
        }
    }
    return nullptr;
}

void SingerListWidget::RefreshSingerFilter() {
    bool any_shown = false;
    for (RowEntry& entry : entries_) {
        bool pass = true;
        // A row must pass every filter; the loop ends at the first one that fails.
        for (auto it = filters_.begin(); pass && it != filters_.end(); ++it) {
            pass = (this->*(it->second))(entry.item, entry.row);
        }
        // Only a change touches the view: re-hiding a hidden row still costs a layout pass.
        if (entry.hidden == pass) {
            // hidden and pass are opposites while the row is up to date. A visible row that now
            // fails has both false, so it is hidden here; a visible row that still passes has
            // false and true and is left alone.
            entry.hidden = !pass;
            entry.item->setHidden(!pass);
        }
        any_shown = any_shown || pass;
    }
    if (all_collected_cb_->isChecked()) {
        // any_shown is the result of all filters together. With the box unchecked, an empty list
        // shows no message.
        empty_collection_lb_->setVisible(!any_shown);
    } else if (empty_collection_lb_->isVisible()) {
        empty_collection_lb_->hide();
    }
}

bool SingerListWidget::TagFilter(QListWidgetItem* /*item*/, ItemSingerListWidget* row) {
    const AISinger& singer = *row->singer();
    const QString& chip = current_chip_;
    if (chip == kAll) {
        return true;
    }
    // The catalogue marks these with the status labels "New" and "Hot", not with the chip texts. A
    // singer without the status is not rejected yet but goes on to the tag test at the end.
    if ((chip == kNewest || chip == kHot) && singer.metadata() != nullptr &&
        HasStatus(singer, chip == kNewest ? QStringLiteral("New") : QStringLiteral("Hot"))) {
        return true;
    }
    if ((chip == kFemale && singer.gender() == AISinger::kGenderFemale) ||
        (chip == kMale && singer.gender() == AISinger::kGenderMale)) {
        return true;
    }
    // Without metadata there are no tags to judge by, so such a singer stays listed whichever chip
    // is chosen.
    if (singer.metadata() == nullptr) {
        return true;
    }
    return !chip.isEmpty() && singer.metadata()->tags().contains(chip);
}

bool SingerListWidget::CollectFilter(QListWidgetItem* /*item*/, ItemSingerListWidget* row) {
    return !all_collected_cb_->isChecked() || row->singer()->is_collected();
}

bool SingerListWidget::SearchFilter(QListWidgetItem* /*item*/, ItemSingerListWidget* row) {
    // An empty search passes every row. Otherwise the text may stand anywhere in the name but must
    // match in case: "an" finds "Yan" but not "An".
    return search_text_.isEmpty() || row->singer()->name().contains(search_text_, Qt::CaseSensitive);
}

void SingerListWidget::PlayStatusChanged(ItemSingerListWidget* item, bool play) {
    // All rows share one player, so the row that played before is reset first. If A is playing and
    // B starts, A gets StopAudition, the player switches to B's sample and last_row_ becomes B.
    // When the same row reports again, this step is skipped.
    if (last_row_ != nullptr && last_row_ != item) {
        last_row_->StopAudition();
    }
    if (play) {
        player_->SetSource(QUrl(item->singer()->sample_audio_url(), QUrl::TolerantMode));
        player_->Play();
    } else {
        player_->Stop();
    }
    last_row_ = item;
}

void SingerListWidget::OnEndOfMedia() {
    if (last_row_ != nullptr) {
        last_row_->StopAudition();
    }
    player_->Stop();
    // Forgetting the row keeps the next play request from stopping an audition that has already
    // ended.
    last_row_ = nullptr;
}

void SingerListWidget::SlAllCollectedChanged(int /*state*/) { RefreshSingerFilter(); }

void SingerListWidget::SlTextChanged() {
    // The text is copied once, so SearchFilter need not ask the search widget again for each row.
    search_text_ = search_->GetText();
    RefreshSingerFilter();
}

void SingerListWidget::SlSingerItemCollectStateChange(QString singer_id) { presenter_->UpdateSingerCollect(singer_id); }

void SingerListWidget::SlPreparedSingerAvatarSuccess(QString singer_id) {
    // An id without a row in this list is ignored.
    if (ItemSingerListWidget* row = FindRow(singer_id)) {
        row->RefreshAvatar();
    }
}

void SingerListWidget::SlPreparedSingerTrackBgSuccess(QString singer_id) {
    // The background reads its image when it paints: a repaint shows the new file.
    if (ItemSingerListWidget* row = FindRow(singer_id)) {
        row->update();
    }
}

}  // namespace zerlin
