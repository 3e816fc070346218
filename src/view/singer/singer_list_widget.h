#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>

#include "view/singer/singer_list_contract.h"

class QButtonGroup;
class QCheckBox;
class QAbstractButton;
class QLabel;
class QListWidget;
class QListWidgetItem;

namespace zerlin {

class AISinger;
class ItemSingerListWidget;
class PreviewPlayer;
class SingerListWidgetPresenter;
class SingerSearchWidget;

/// The singer library dock: tag chips, a favourites switch, the search box and one row per
/// singer of the catalogue, with one shared audition player. Rows are built once and only
/// hidden or shown by the filters. GUI thread only.
class SingerListWidget final : public QWidget, public SingerListContract::ViewInterface {
    Q_OBJECT
public:
    /// Key of a filter in the table; the filters run in ascending key order.
    enum FilterKey { kTagFilter = 0, kCollectFilter = 1, kSearchFilter = 2 };
    using Filter = bool (SingerListWidget::*)(QListWidgetItem* item, ItemSingerListWidget* row);

    /// `player` null: the dock plays through the default output device. A given player becomes
    /// the dock's child.
    explicit SingerListWidget(QWidget* parent, PreviewPlayer* player = nullptr);
    ~SingerListWidget() override;

    void InitView() override;
    void InitData() override;
    void ShowSingerList(QList<std::shared_ptr<AISinger>> singers) override;

    void RefreshSingerFilter();

    SingerListWidgetPresenter* presenter() const { return presenter_; }
    PreviewPlayer* player() const { return player_; }
    SingerSearchWidget* search_widget() const { return search_; }
    QCheckBox* all_collected_box() const { return all_collected_cb_; }
    QWidget* tag_container() const { return tag_container_; }
    QLabel* empty_collection_label() const { return empty_collection_lb_; }
    QListWidget* list_widget() const { return singer_list_widget_; }
    QButtonGroup* chip_group() const { return chip_group_; }
    const QString& current_chip() const { return current_chip_; }
    ItemSingerListWidget* last_audition_row() const;
    /// The row of list entry `index`.
    ItemSingerListWidget* RowAt(int index) const;
    int RowCount() const;

public slots:
    void PlayStatusChanged(ItemSingerListWidget* item, bool play);
    void SlAllCollectedChanged(int state);
    void SlTextChanged();
    void SlSingerItemCollectStateChange(QString singer_id);
    void SlPreparedSingerAvatarSuccess(QString singer_id);
    void SlPreparedSingerTrackBgSuccess(QString singer_id);

private:
    // A row with its list entry and whether the filters hide it, kept so that a keystroke
    // reaches neither the view's widget lookup nor its hidden-row set per row.
    struct RowEntry {
        QListWidgetItem* item = nullptr;
        ItemSingerListWidget* row = nullptr;
        bool hidden = false;
    };

    void BuildForm();
    void BuildChips(const QList<std::shared_ptr<AISinger>>& singers);
    void OnChipClicked(QAbstractButton* chip);
    void OnEndOfMedia();
    ItemSingerListWidget* FindRow(const QString& singer_id) const;

    bool TagFilter(QListWidgetItem* item, ItemSingerListWidget* row);
    bool CollectFilter(QListWidgetItem* item, ItemSingerListWidget* row);
    bool SearchFilter(QListWidgetItem* item, ItemSingerListWidget* row);

    SingerListWidgetPresenter* presenter_ = nullptr;
    PreviewPlayer* player_ = nullptr;
    std::map<int, Filter> filters_;
    QString search_text_;
    QString current_chip_;
    QPointer<ItemSingerListWidget> last_row_;

    SingerSearchWidget* search_ = nullptr;
    QCheckBox* all_collected_cb_ = nullptr;
    QWidget* tag_container_ = nullptr;
    QButtonGroup* chip_group_ = nullptr;
    QLabel* empty_collection_lb_ = nullptr;
    QListWidget* singer_list_widget_ = nullptr;
    QList<RowEntry> entries_;
};

}  // namespace zerlin
