#include "view/piano/text_edit_item.h"

#include <QFont>
#include <QFontMetrics>
#include <QGraphicsProxyWidget>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

#include "view/piano/edit_word_manager.h"
#include "view/piano/sing_note_item.h"
#include "view/theme/palette.h"

namespace zerlin {

namespace {

QFont RowFont(int pixels) {
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(QFont::Medium);
    return font;
}

// The row's font, for measuring and painting. Built per call: the application font it derives
// from may change; what is measured with it is kept per item.
QFontMetrics RowMetrics() { return QFontMetrics(RowFont(13)); }

bool EditMode() { return EditWordManager::GetInstance()->IsEditMode(); }

}  // namespace

TextEditItem::TextEditItem(bool lyric, QGraphicsItem* parent) : QGraphicsItem(parent), lyric_(lyric) {
    setFlag(QGraphicsItem::ItemIsSelectable, false);
}

TextEditItem::~TextEditItem() {
    // The editor belongs to lyric entry: take it out before the proxy goes with this item.
    EditWordManager* manager = EditWordManager::GetInstance();
    if (proxy_ != nullptr) {
        SetEditorWidget(nullptr);
    }
    manager->ForgetItem(this);
}

void TextEditItem::SetText(const QString& text) {
    if (measured_ && text == text_) {
        return;
    }
    prepareGeometryChange();
    text_ = text;
    measured_ = true;
    if (lyric_) {
        lyric_advance_ = TextWidth(text_);
    } else {
        pinyin_advance_ = RowMetrics().horizontalAdvance(text_);
        noted_box_width_ = BoxWidth();
    }
    shown_for_width_ = -1;
    UpdateToolTip();
}

void TextEditItem::NoteWidthChanged() {
    // Only the pinyin box follows its note's width.
    if (lyric_) {
        return;
    }
    const double width = BoxWidth();
    if (width == noted_box_width_) {
        return;
    }
    prepareGeometryChange();
    noted_box_width_ = width;
    UpdateToolTip();
}

void TextEditItem::SetEditorWidget(QWidget* widget) {
    if (proxy_ != nullptr) {
        proxy_->setParent(nullptr);
        if (QWidget* hosted = proxy_->widget()) {
            proxy_->setWidget(nullptr);
            hosted->hide();
        }
        delete proxy_;
        proxy_ = nullptr;
    }
    if (widget != nullptr) {
        proxy_ = new QGraphicsProxyWidget(this);
        proxy_->setWidget(widget);
        widget->show();
        proxy_->setPos(0, 0);
    }
}

SingNoteItem* TextEditItem::NoteItem() const {
    QGraphicsItem* parent = parentItem();
    return parent != nullptr && parent->type() == SingNoteItem::Type ? static_cast<SingNoteItem*>(parent) : nullptr;
}

void TextEditItem::EditModeChanged() {
    prepareGeometryChange();
    update();
}

int TextEditItem::TextWidth(const QString& text) {
    return QFontMetrics(RowFont(12)).horizontalAdvance(text);
}

double TextEditItem::BoxWidth() const {
    if (lyric_) {
        return EditWordManager::kEditorWidth;
    }
    // The pinyin row takes what its text needs, but never more than its note: on short notes
    // the boxes used to lie over each other.
    const double wanted = std::max<double>(EditWordManager::kEditorWidth, pinyin_advance_ + 6);
    const SingNoteItem* note = NoteItem();
    if (note == nullptr) {
        return wanted;
    }
    return std::min(wanted, std::max(kMinPinyinWidth, note->NoteRect().width() - 2));
}

const QString& TextEditItem::ShownText() const {
    if (lyric_) {
        return text_;
    }
    const int width = static_cast<int>(BoxWidth()) - 4;
    if (width != shown_for_width_) {
        // The whole text when it fits: no layout needed to know that.
        shown_ = pinyin_advance_ <= width ? text_ : RowMetrics().elidedText(text_, Qt::ElideRight, width);
        shown_for_width_ = width;
    }
    return shown_;
}

void TextEditItem::UpdateToolTip() {
    // What the box cut short is read in full on hover.
    const bool cut = !lyric_ && ShownText() != text_;
    if (cut || cut_tip_) {
        setToolTip(cut ? text_ : QString());
        cut_tip_ = cut;
    }
}

QRectF TextEditItem::EditRect() const {
    return QRectF(0, 0, BoxWidth(), EditWordManager::kEditorHeight);
}

QRectF TextEditItem::TextRect() const {
    if (!lyric_) {
        return QRectF(2, 0, BoxWidth() - 4, EditWordManager::kEditorHeight);
    }
    return QRectF(3, 0, lyric_advance_ + 2, EditWordManager::kEditorHeight);
}

QRectF TextEditItem::boundingRect() const {
    if (EditMode()) {
        return EditRect().united(TextRect());
    }
    // Outside edit mode only the lyric row shows, as text.
    return lyric_ && !text_.isEmpty() ? TextRect() : QRectF();
}

QPainterPath TextEditItem::shape() const {
    QPainterPath path;
    if (EditMode()) {
        path.addRect(EditRect());
    }
    return path;
}

void TextEditItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* /*option*/, QWidget* /*widget*/) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    if (EditMode()) {
        const QRectF box = EditRect();
        painter->setOpacity(lyric_ ? 1.0 : 0.12);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::white);
        painter->drawRect(box);
        painter->setOpacity(1.0);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(theme::Colour(THEME_FOCUS));
        painter->drawRect(box);
    }
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setOpacity(1.0);
    painter->setPen(lyric_ ? theme::Colour(THEME_BASE) : QColor(Qt::white));
    painter->setFont(RowFont(13));
    painter->drawText(TextRect(), Qt::AlignHCenter | Qt::AlignVCenter, ShownText());
    painter->restore();
}

}  // namespace zerlin
