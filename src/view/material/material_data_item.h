#pragma once
#include <QFont>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QDrag;
class QMimeData;

namespace zerlin {

class MaterialData;
class MaterialItemBtn;
class MaterialItemProgress;

/// One material of the material library: its button, title, preview strip and columns. A
/// double-click imports a downloaded material into the arrangement, a drag carries its file
/// there. The texts are painted by the row itself, elided once when the record is set: a
/// search shows and hides hundreds of rows, and a label per text made each one costly.
/// GUI thread only.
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

    /// The columns' widths by the separated row's height.
    QSize sizeHint() const override;

    const std::shared_ptr<MaterialData>& material() const { return material_; }
    bool accompaniment() const { return accompaniment_; }
    bool selected() const { return selected_; }
    bool hovered() const { return hovered_; }
    bool downloaded() const { return downloaded_; }
    MaterialItemBtn* button() const { return button_; }
    MaterialItemProgress* progress() const { return progress_; }
    /// The title as painted: elided to its column.
    QString title_text() const { return title_.text; }
    /// The value columns after the title as painted: style, third, fourth, fifth, duration, author.
    QStringList column_texts() const;
    /// The record's numbers as the search matches them, formatted once: the tempo, then the
    /// beat's two figures of an accompaniment or the bars and segment counts of a pattern.
    const QStringList& search_numbers() const { return search_numbers_; }
    /// The full text of an elided title or author under `pos`, else empty.
    QString ToolTipAt(QPoint pos) const;

    /// The payload a drag of this row carries: one local-file URL and the properties "bpm",
    /// "type" and "title", with no format.
    QMimeData* MakeMimeData() const;
    void SetDragRunner(DragRunner runner) { drag_runner_ = std::move(runner); }

signals:
    void SelectChanged(MaterialDataItem* item);
    void PlayStatus(MaterialDataItem* item, bool play, QString path);
    void PosChanged(float ratio);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // A painted text: its column, the text as shown and, when elided, the full text.
    struct Cell {
        QRect rect;
        QString full;
        QString text;
        QString tool_tip;
        bool elide = false;
    };

    void BuildForm();
    void UpdateBackground();
    void LayOutTexts();
    void ShapeCell(Cell& cell, const QFont& font) const;
    QRect ProgressRect() const;

    std::shared_ptr<MaterialData> material_;
    bool accompaniment_;
    bool hovered_ = false;
    bool selected_ = false;
    bool downloaded_ = false;
    QPointF press_pos_;
    DragRunner drag_runner_;

    MaterialItemBtn* button_ = nullptr;
    MaterialItemProgress* progress_ = nullptr;
    QFont title_font_;
    QFont column_font_;
    Cell title_;
    // style, third, fourth, fifth, duration, author
    Cell columns_[6];
    QStringList search_numbers_;
};

}  // namespace zerlin
