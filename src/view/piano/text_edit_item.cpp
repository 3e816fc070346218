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
    if (text != text_) {
        prepareGeometryChange();
        text_ = text;
    }
    UpdateToolTip();
}

void TextEditItem::NoteWidthChanged() {
    prepareGeometryChange();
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
    const double wanted = std::max<double>(EditWordManager::kEditorWidth, QFontMetrics(RowFont(13)).horizontalAdvance(text_) + 6);
    const SingNoteItem* note = NoteItem();
    if (note == nullptr) {
        return wanted;
    }
    return std::min(wanted, std::max(kMinPinyinWidth, note->NoteRect().width() - 2));
}

QString TextEditItem::ShownText() const {
    if (lyric_) {
        return text_;
    }
    return QFontMetrics(RowFont(13)).elidedText(text_, Qt::ElideRight, static_cast<int>(BoxWidth()) - 4);
}

void TextEditItem::UpdateToolTip() {
    // What the box cut short is read in full on hover.
    setToolTip(!lyric_ && ShownText() != text_ ? text_ : QString());
}

QRectF TextEditItem::EditRect() const {
    return QRectF(0, 0, BoxWidth(), EditWordManager::kEditorHeight);
}

QRectF TextEditItem::TextRect() const {
    if (!lyric_) {
        return QRectF(2, 0, BoxWidth() - 4, EditWordManager::kEditorHeight);
    }
    return QRectF(3, 0, TextWidth(text_) + 2, EditWordManager::kEditorHeight);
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
