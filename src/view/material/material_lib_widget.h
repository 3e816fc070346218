#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>

#include "view/material/material_lib_contract.h"

class QButtonGroup;
class QListWidget;
class QListWidgetItem;
class QRadioButton;

namespace zerlin {

class MaterialDataItem;
class MaterialLibPresenter;
class PreviewPlayer;
class SingerSearchWidget;

/// The material library of the editing window's "dock_material": accompaniments and rhythm
/// patterns on two tabs, a search over both, one selected row and one preview at a time.
/// Rows are built once when the list arrives and only hidden or shown by the search.
/// GUI thread only.
class MaterialLibWidget final : public QWidget, public MaterialLibContract::ViewInterface {
    Q_OBJECT
public:
    using Filter = bool (MaterialLibWidget::*)(QListWidgetItem* item, MaterialDataItem* row);

    /// `player` null: previews play through the default output device. A given player becomes
    /// the dock's child.
    explicit MaterialLibWidget(QWidget* parent = nullptr, PreviewPlayer* player = nullptr);
    ~MaterialLibWidget() override;

    void InitView() override;
    void InitData() override;
    void ShowBeatMaterials(QList<std::shared_ptr<MaterialData>> list) override;
    void ShowFlowMaterials(QList<std::shared_ptr<MaterialData>> list) override;

    QSize sizeHint() const override { return {400, height()}; }

    MaterialLibPresenter* presenter() const { return presenter_.get(); }
    PreviewPlayer* player() const { return player_; }
    SingerSearchWidget* search_widget() const { return search_; }
    QListWidget* beat_list() const { return beat_list_; }
    QListWidget* flow_list() const { return flow_list_; }
    QButtonGroup* type_group() const { return type_group_; }
    MaterialDataItem* selected_row() const;
    MaterialDataItem* current_row() const;
    /// Every row of the list in order (the header and the note are not rows).
    QList<MaterialDataItem*> Rows(QListWidget* list) const;
    /// Lists whose files are being hashed; their rows come once that is done.
    int lists_waiting() const { return lists_waiting_; }

public slots:
    void SelectChanged(MaterialDataItem* item);
    void PlayStatusChanged(MaterialDataItem* item, bool play, QString path);
    void PlayPosChanged(float ratio);
    void SearchTextChanged();

private:
    // A material row with its list entry and whether the search hides it, kept so that a
    // keystroke reaches neither the view's widget lookup nor its hidden-row set per row.
    struct RowEntry {
        QListWidgetItem* item = nullptr;
        MaterialDataItem* row = nullptr;
        bool hidden = false;
    };

    void BuildForm();
    void SwitchTab(int id);
    /// A logout: no row of the previous account's list stays.
    void ClearMaterials();
    /// Hashes the files not checked yet on the thread pool, then adds the rows (which then
    /// find every digest cached): a long list of downloads never stalls the window.
    void ShowOnceHashed(const QList<std::shared_ptr<MaterialData>>& materials, bool accompaniment);
    void AddRows(const QList<std::shared_ptr<MaterialData>>& materials, bool accompaniment);
    void FillList(QListWidget* list, const QList<std::shared_ptr<MaterialData>>& materials, bool accompaniment);
    void FilterList(QListWidget* list);
    void OnPositionChanged(qint64 position);
    void OnEndOfMedia();
    bool MatchSearchText(QListWidgetItem* item, MaterialDataItem* row);

    std::unique_ptr<MaterialLibPresenter> presenter_;
    PreviewPlayer* player_ = nullptr;
    std::map<int, Filter> filters_;
    QString search_text_;
    QPointer<MaterialDataItem> selected_row_;
    QPointer<MaterialDataItem> current_row_;

    SingerSearchWidget* search_ = nullptr;
    QRadioButton* type_bgm_ = nullptr;
    QRadioButton* type_beat_ = nullptr;
    QButtonGroup* type_group_ = nullptr;
    QWidget* list_container_ = nullptr;
    QListWidget* beat_list_ = nullptr;
    QListWidget* flow_list_ = nullptr;
    QList<RowEntry> beat_entries_;
    QList<RowEntry> flow_entries_;
    int lists_waiting_ = 0;
    int generation_ = 0;   // raised by a logout: rows of an earlier list are not added any more
};

}  // namespace zerlin
