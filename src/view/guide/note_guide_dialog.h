#pragma once
#include <QDialog>
#include <QRect>
#include <QString>

namespace zerlin {

/// The picture bubble of the tour's note lesson: part 0 (place the note) or part 1 (type the
/// lyric). "退出教学" accepts it; the tour reacts to that. GUI thread only.
class NoteGuideDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr QRect kExitButton{220, 400, 80, 40};

    struct Lesson {
        const char* picture;
        const char* notation;
        const char* title;
        const char* text;
    };
    /// The two lesson parts by index.
    static const Lesson& LessonAt(int index);

    /// Where a lesson's texts go: each box as high as its wrapped text, one below the other, all
    /// above the exit button.
    struct TextLayout {
        QRect title;
        QRect text;
        QRect hint;  // empty for the lesson without a hint
    };
    static TextLayout LayoutFor(int lesson_index);

    NoteGuideDialog(int lesson_index, QWidget* parent);

    int lesson_index() const { return lesson_index_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int lesson_index_;
};

}  // namespace zerlin
