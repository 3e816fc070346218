/*
 * Shows one library material as a row that paints its own texts and holds just two child widgets,
 * the button and the preview strip. InitItem turns the record into cells with a rectangle and a
 * full text, LayOutTexts derives the shown text and tooltip from them, and paintEvent and
 * ToolTipAt only read the result. A mouse press selects the row and records whether the files are
 * downloaded; double-click and drag both depend on that flag. Playback and seek signals of the
 * children are passed on to the row's owner.
 */
#include "view/material/material_data_item.h"

#include <QApplication>
#include <QDrag>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QToolTip>
#include <QUrl>

#include <cmath>

#include "app/services/track_module_service.h"
#include "models/network/material_data.h"
#include "view/home/user_work_widget.h"
#include "view/material/material_files.h"
#include "view/material/material_item_btn.h"
#include "view/material/material_item_progress.h"
#include "view/theme/palette.h"
#include "view/widget/zl_toast.h"

namespace zerlin {
namespace {

// A double-click at x 40 or less imports nothing. The band covers the button, which spans x 12 to
// 29, so fast clicks on it do not trigger an import.
constexpr int kButtonArea = 40;
// One pixel less than the row height of 44; the last line is painted as the separator.
constexpr int kBackgroundHeight = 43;
constexpr int kFirstColumnWidth = 124;
constexpr int kColumnPadding = 6;
// Title column: right of the 18 px button, above the preview strip.
const QRect kTitleRect(36, 8, 84, 20);
const QRect kProgressRect(36, 30, 84, 9);
const QRect kButtonRect(12, 12, 18, 18);
// Column widths after the title: style, third, fourth, fifth, duration, author.
constexpr int kBeatColumns[6] = {70, 52, 52, 52, 52, 94};
// Patterns have no style or duration. Those columns keep a zero width so that both kinds of row
// use the same six indexes.
constexpr int kFlowColumns[6] = {0, 52, 102, 52, 0, 150};
// The 94 px author column less 6 px of padding leaves 88, and the text is elided slightly short of
// that.
constexpr int kAuthorElideWidth = 86;

const QColor kTextColor = theme::Colour(THEME_TEXT_LIGHT);
const QColor kSeparatorColor = theme::Colour(THEME_BASE);
const QColor kIdleColor = theme::Colour(THEME_GROOVE);
const QColor kHoverColor = theme::Colour(THEME_BUTTON_SECONDARY);
const QColor kSelectedColor = theme::Colour(THEME_SELECTED_ROW);

// Six significant digits without trailing zeros: 120 gives "120" and 92.5 gives "92.5".
QString Bpm(float bpm) { return QString::number(bpm, 'g', 6); }

QFont SizedFont(QFont font, int pixels) {
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

// BuildForm must run first, because InitItem hands data to the button and connects both children.
// The opaque attribute holds because paintEvent fills the entire row, background and separator
// together; a gap there would show stale pixels.
MaterialDataItem::MaterialDataItem(std::shared_ptr<MaterialData> material, bool accompaniment, QWidget* parent)
    : QWidget(parent), material_(std::move(material)), accompaniment_(accompaniment) {
    BuildForm();
    InitItem();
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MaterialDataItem::BuildForm() {
    setFixedHeight(44);
    setMinimumWidth(502);
    button_ = new MaterialItemBtn(this);
    button_->setGeometry(kButtonRect);
    progress_ = new MaterialItemProgress(this);
    progress_->setGeometry(kProgressRect);
}

// An accompaniment adds up to 124 + 372 = 496 and a pattern to 124 + 356 = 480. The minimum of 502
// or the fixed 485 still bounds the real width.
QSize MaterialDataItem::sizeHint() const {
    int width = kFirstColumnWidth;
    for (int column : accompaniment_ ? kBeatColumns : kFlowColumns) {
        width += column;
    }
    return {width, 44};
}

QStringList MaterialDataItem::column_texts() const {
    QStringList texts;
    for (const Cell& cell : columns_) {
        texts << cell.text;
    }
    return texts;
}

QString MaterialDataItem::ToolTipAt(QPoint pos) const {
    if (title_.rect.contains(pos)) {
        return title_.tool_tip;
    }
    for (const Cell& cell : columns_) {
        if (cell.rect.contains(pos)) {
            return cell.tool_tip;
        }
    }
    return QString();
}

// Derives the shown text from the full one, so it can be repeated after a font change. The title
// is recognised by its address, so the cell passed must be the member itself, not a copy. A
// tooltip is set only when the full text is wider than its limit.
void MaterialDataItem::ShapeCell(Cell& cell, const QFont& font) const {
    cell.text = cell.full;
    cell.tool_tip.clear();
    if (!cell.elide) {
        return;
    }
    const QFontMetrics metrics(font);
    const int width = &cell == &title_ ? cell.rect.width() : kAuthorElideWidth;
    cell.text = metrics.elidedText(cell.full, Qt::ElideRight, width);
    if (metrics.horizontalAdvance(cell.full) > width) {
        cell.tool_tip = cell.full;
    }
}

void MaterialDataItem::LayOutTexts() {
    title_font_ = SizedFont(font(), 12);
    column_font_ = SizedFont(font(), 11);
    ShapeCell(title_, title_font_);
    for (Cell& cell : columns_) {
        ShapeCell(cell, column_font_);
    }
}

// Fills the cells from the record; with a null record the row stays blank and its children are not
// connected. Call it once per row, since a second call would connect the signals again and each
// would be emitted twice.
void MaterialDataItem::InitItem() {
    if (material_ == nullptr) {
        return;
    }
    const MaterialData& m = *material_;
    title_.rect = kTitleRect;
    title_.full = m.title();
    title_.elide = true;
    const int* widths = accompaniment_ ? kBeatColumns : kFlowColumns;
    int x = kFirstColumnWidth;
    // Each column starts where the previous one ends. For an accompaniment the left edges are 124,
    // 194, 246, 298, 350 and 402; for a pattern they are 124, 124, 176, 278, 330 and 330.
    for (int i = 0; i < 6; ++i) {
        columns_[i] = Cell{};
        columns_[i].rect = QRect(x, 0, widths[i], kBackgroundHeight);
        x += widths[i];
    }
    if (accompaniment_) {
        columns_[0].full = m.style();
        columns_[1].full = Bpm(m.bpm());
        columns_[2].full = QString::number(m.beat_x()) + QStringLiteral("/") + QString::number(m.beat_y());
        columns_[3].full = m.tone();
        columns_[4].full = FormatDuration(static_cast<int>(m.duration()));
        columns_[5].full = m.author();
        columns_[5].elide = true;
    } else {
        setFixedWidth(485);
        columns_[1].full = QString::number(m.bars());
        // Segment counts 4, 4 and 8 are shown as "4,4,8".
        QStringList segments;
        for (int count : m.segments()) {
            segments << QString::number(count);
        }
        columns_[2].full = segments.join(QLatin1Char(','));
        columns_[3].full = Bpm(m.bpm());
    }
    LayOutTexts();
    search_numbers_ = QStringList{Bpm(m.bpm())};
    // The record's type decides here, not the accompaniment flag; a record of another type is
    // searchable by tempo alone.
    if (m.type() == QLatin1String("beat")) {
        search_numbers_ << QString::number(m.beat_x()) << QString::number(m.beat_y());
    } else if (m.type() == QLatin1String("flow")) {
        search_numbers_ << QString::number(m.bars());
        for (int count : m.segments()) {
            search_numbers_ << QString::number(count);
        }
    }
    button_->SetData(material_);
    connect(button_, &MaterialItemBtn::PlayStatus, this,
            [this](bool play, const QString& path) { emit PlayStatus(this, play, path); });
    connect(progress_, &MaterialItemProgress::PosChanged, this, &MaterialDataItem::PosChanged);
    UpdateBackground();
}

void MaterialDataItem::SetSelected(bool selected) {
    selected_ = selected;
    UpdateBackground();
}

void MaterialDataItem::SetPlaying(bool playing) {
    progress_->SetActive(playing);
    button_->SetPlaying(playing);
}

void MaterialDataItem::SetProgress(int position, int duration) { progress_->SetProgress(position, duration); }

void MaterialDataItem::UpdateBackground() {
    button_->SetHighlight(selected_ || hovered_);
    update();
}

void MaterialDataItem::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // Selection wins over hover, so a selected row keeps its colour under the pointer.
    const QColor& background = selected_ ? kSelectedColor : hovered_ ? kHoverColor : kIdleColor;
    painter.fillRect(QRect(0, 0, width(), kBackgroundHeight), background);
    painter.fillRect(QRect(0, kBackgroundHeight, width(), height() - kBackgroundHeight), kSeparatorColor);
    painter.setPen(kTextColor);
    constexpr int kAlign = Qt::AlignLeft | Qt::AlignVCenter;
    painter.setFont(title_font_);
    painter.drawText(title_.rect, kAlign, title_.text);
    painter.setFont(column_font_);
    for (const Cell& cell : columns_) {
        if (cell.rect.width() > 0 && !cell.text.isEmpty()) {
            // drawText clips to the rectangle: a long value ends at its column's edge.
            painter.drawText(cell.rect.adjusted(kColumnPadding, 0, 0, 0), kAlign, cell.text);
        }
    }
}

// The texts are not child widgets, so the tooltip is looked up by position. Where there is none,
// one still showing from a neighbouring cell is hidden.
bool MaterialDataItem::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = ToolTipAt(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return QWidget::event(event);
}

// Elision depends on the font's metrics, so the texts are shaped again from their full form.
void MaterialDataItem::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && material_ != nullptr) {
        LayOutTexts();
        update();
    }
}

void MaterialDataItem::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovered_ = true;
    UpdateBackground();
}

void MaterialDataItem::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    UpdateBackground();
}

QRect MaterialDataItem::ProgressRect() const { return progress_->geometry(); }

void MaterialDataItem::mousePressEvent(QMouseEvent* event) {
    emit SelectChanged(this);
    // Clearing the position first means that a press of another button leaves it null, and
    // mouseMoveEvent then starts no drag.
    press_pos_ = QPointF();
    if (event->button() == Qt::LeftButton) {
        press_pos_ = event->position();
    }
    // Checked at each press, so a download finished since the last one counts. The first press of
    // a double-click arrives before the double-click event, which therefore reads a current value.
    downloaded_ = material_ != nullptr && MaterialFiles::IsDownloaded(*material_);
    QWidget::mousePressEvent(event);
}

void MaterialDataItem::mouseDoubleClickEvent(QMouseEvent* event) {
    if (material_ == nullptr || event->position().x() <= kButtonArea) {
        return;
    }
    if (!downloaded_) {
        ZLToast::GetInstance()->ShowToast(ZLToast::kInfo, tr("请先下载此素材"));
        return;
    }
    // The trip through QUrl turns the native separators of MainPath into forward slashes.
    const QString path = QUrl::fromLocalFile(MaterialFiles::MainPath(*material_)).toLocalFile();
    emit TrackModuleService::GetInstance()->SnMaterialImportMidiOrAudio(path, material_->type(), material_->title(),
                                                                       material_->bpm());
}

// Needs a non-null record; both the drag and any other caller take ownership of the result. The
// properties sit on the object itself and are not part of a MIME format.
QMimeData* MaterialDataItem::MakeMimeData() const {
    auto* mime = new QMimeData();
    mime->setUrls({QUrl::fromLocalFile(MaterialFiles::MainPath(*material_))});
    mime->setProperty("bpm", QVariant::fromValue(material_->bpm()));
    mime->setProperty("type", material_->type());
    mime->setProperty("title", material_->title());
    return mime;
}

// Starts a drag only for a downloaded material, with the left button held and a press outside the
// preview strip, where dragging belongs to seeking.
void MaterialDataItem::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    if (!downloaded_ || material_ == nullptr || press_pos_.isNull() || !(event->buttons() & Qt::LeftButton) ||
        ProgressRect().contains(press_pos_.toPoint())) {
        return;
    }
    // The distance is the sum of both axes: with a limit of 10, a move of 6 across and 4 down is
    // still a click, while 6 and 5 starts the drag.
    if ((event->position() - press_pos_).manhattanLength() <= QApplication::startDragDistance()) {
        return;
    }
    // The pixmap is sized in device pixels to stay sharp: a 502 by 44 row at ratio 1.5 needs 753
    // by 66.
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(qRound(width() * ratio), qRound(height() * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the drag.
        QPainter painter(&pixmap);
        painter.setOpacity(0.5);
        painter.drawPixmap(0, 0, grab());
    }
    auto* drag = new QDrag(this);
    drag->setPixmap(pixmap);
    drag->setHotSpot(event->position().toPoint());
    drag->setMimeData(MakeMimeData());
    // Cleared before the drag runs, so later moves of the same press cannot start a second one.
    press_pos_ = QPointF();
    if (drag_runner_) {
        drag_runner_(drag);
    } else {
        drag->exec(Qt::MoveAction);
    }
    drag->deleteLater();
}

}  // namespace zerlin
