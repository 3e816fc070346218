#pragma once
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QDrag;
class QLabel;
class QMimeData;

namespace zerlin {

class MaterialData;
class MaterialItemBtn;
class MaterialItemProgress;

/// One material of the material library: its button, title, preview strip and columns. A
/// double-click imports a downloaded material into the arrangement, a drag carries its file
/// there. GUI thread only.
class MaterialDataItem final : public QWidget {
    Q_OBJECT
public:
    /// Runs a prepared drag; the default runs it with the move action.
    using DragRunner = std::function<void(QDrag*)>;

    MaterialDataItem(std::shared_ptr<MaterialData> material, bool accompaniment, QWidget* parent = nullptr);

    void InitItem();
    void SetSelected(bool selected);
    void SetPlaying(bool playing);
    void SetProgress(int position, int duration);

    const std::shared_ptr<MaterialData>& material() const { return material_; }
    bool accompaniment() const { return accompaniment_; }
    bool selected() const { return selected_; }
    bool hovered() const { return hovered_; }
    bool downloaded() const { return downloaded_; }
    MaterialItemBtn* button() const { return button_; }
    MaterialItemProgress* progress() const { return progress_; }
    QWidget* background() const { return item_bg_; }
    QLabel* title_label() const { return title_lb_; }
    /// The five value columns after the title: style, third, fourth, fifth, duration, author.
    QList<QLabel*> column_labels() const;

    /// The payload a drag of this row carries: one local-file URL and the properties "bpm",
    /// "type" and "title", with no format.
    QMimeData* MakeMimeData() const;
    void SetDragRunner(DragRunner runner) { drag_runner_ = std::move(runner); }

signals:
    void SelectChanged(MaterialDataItem* item);
    void PlayStatus(MaterialDataItem* item, bool play, QString path);
    void PosChanged(float ratio);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void BuildForm();
    void UpdateBackground();
    QRect ProgressRect() const;

    std::shared_ptr<MaterialData> material_;
    bool accompaniment_;
    bool hovered_ = false;
    bool selected_ = false;
    bool downloaded_ = false;
    QPointF press_pos_;
    DragRunner drag_runner_;

    QWidget* item_bg_ = nullptr;
    MaterialItemBtn* button_ = nullptr;
    QLabel* title_lb_ = nullptr;
    MaterialItemProgress* progress_ = nullptr;
    QLabel* style_lb_ = nullptr;
    QLabel* third_lb_ = nullptr;
    QLabel* fourth_lb_ = nullptr;
    QLabel* fifth_lb_ = nullptr;
    QLabel* duration_lb_ = nullptr;
    QLabel* author_lb_ = nullptr;
};

}  // namespace zerlin
