#pragma once
#include <QGraphicsItem>
#include <QString>

class QGraphicsProxyWidget;

namespace zerlin {

class SingNoteItem;

/// A note item's lyric row or pinyin row. In lyric edit mode a box 22 high that lyric entry
/// clicks and hosts its editor in (36 wide for the lyric; for the pinyin as wide as its text,
/// at most its note's width); outside it the lyric row still draws its text but takes no part
/// in hit tests. Child of its note item; GUI thread only.
class TextEditItem : public QGraphicsItem {
public:
    enum { Type = UserType + 20 };

    TextEditItem(bool lyric, QGraphicsItem* parent);
    ~TextEditItem() override;

    int type() const override { return Type; }
    bool IsLyricItem() const { return lyric_; }
    const QString& text() const { return text_; }
    /// No repaint of its own: the note item repaints.
    void SetText(const QString& text);
    /// Takes the hosted widget out of the proxy (never deleting it) and, for a widget, hosts it in
    /// a new proxy at the item's origin.
    void SetEditorWidget(QWidget* widget);
    QGraphicsProxyWidget* proxy() const { return proxy_; }
    /// The parent note item, or null.
    SingNoteItem* NoteItem() const;
    /// Call when edit mode changes: the box appears or goes.
    void EditModeChanged();
    /// Call when the note's width changed: the pinyin box follows it.
    void NoteWidthChanged();
    /// The text as the row shows it: the pinyin cut to its box with "…".
    QString ShownText() const;

    /// Horizontal advance of the text in a 12-pixel font of weight 500.
    static int TextWidth(const QString& text);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    static constexpr double kMinPinyinWidth = 12;

    /// The lyric box's fixed width; the pinyin box's text width, capped by its note's width.
    double BoxWidth() const;
    void UpdateToolTip();
    QRectF EditRect() const;
    QRectF TextRect() const;

    QString text_;
    QGraphicsProxyWidget* proxy_ = nullptr;
    bool lyric_;
};

}  // namespace zerlin
