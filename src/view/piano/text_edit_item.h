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
    /// No repaint of its own: the note item repaints. The same text again costs nothing: the text
    /// is laid out only when it or its box's width changes.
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
    const QString& ShownText() const;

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

    // What the text measures, kept from one change of the text to the next: thousands of notes
    // are refreshed at once by moves and undos that change neither their texts nor their widths.
    int lyric_advance_ = 0;   // in the 12-pixel font
    int pinyin_advance_ = 0;  // in the row's 13-pixel font
    // The shown text, for the box width it was cut to (-1: none yet).
    mutable QString shown_;
    mutable int shown_for_width_ = -1;
    double noted_box_width_ = -1;  // at the last NoteWidthChanged
    bool cut_tip_ = false;         // the tool tip holds the text
    bool measured_ = false;        // the advances are those of text_

    QString text_;
    QGraphicsProxyWidget* proxy_ = nullptr;
    bool lyric_;
};

}  // namespace zerlin
