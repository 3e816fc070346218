#pragma once
#include <QObject>
#include <QStringList>

class QLineEdit;
class QValidator;

namespace zerlin {

class PianoState;
class TextEditItem;

/// Lyric and pinyin entry in the piano roll: owns the one text editor that is hosted over one
/// note's lyric or pinyin row at a time, keeps the lyric edit mode, and turns typed text into
/// pending note edits committed as one undo step. One per process; GUI thread only.
class EditWordManager : public QObject {
    Q_OBJECT
public:
    static constexpr float kEditorWidth = 36.0f;
    static constexpr float kEditorHeight = 22.0f;
    static constexpr int kLyricMaxLength = 1000;
    static constexpr int kPinyinMaxLength = 6;

    static EditWordManager* GetInstance();
    /// The instance when one was made, else null (the quit path makes none).
    static EditWordManager* ExistingInstance();

    bool IsEditMode() const { return edit_mode_; }
    /// Leaving edit mode first commits and removes the editor; always emits EditModeChanged.
    void SetEditMode(bool on);
    /// Leaves edit mode dropping the text typed so far: for a work being left, which must not
    /// change on its way out.
    void DropEditMode();
    /// Commits the text typed so far, then moves the editor to `item` (null takes it away).
    void SetEditItem(TextEditItem* item);
    /// `next` is the item the editor moves to, null when editing ends.
    void CommitText(TextEditItem* next);
    /// Tab: the same row of the next note, or the end of edit mode after the last one.
    void EditNextNote();

    /// Chinese characters, digits and "-" one token each; runs of ASCII letters one lower-case
    /// token; everything else separates and is dropped.
    static QStringList Tokenize(QString text);
    /// Gives the tokens to the open pattern's notes in start order from index `start` and commits.
    void ApplyLyrics(PianoState* state, int start, QStringList tokens);

    /// Quit path, before the providers are released: drops the editor for good.
    void Release();

    QLineEdit* editor() const { return editor_; }
    TextEditItem* current_item() const { return current_item_; }
    /// A row being destroyed while it hosts the editor.
    void ForgetItem(TextEditItem* item);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void EditModeChanged();

private:
    EditWordManager();
    static void DeleteEditorAtExit();

    QLineEdit* editor_ = nullptr;
    QValidator* pinyin_validator_ = nullptr;
    bool edit_mode_ = false;
    TextEditItem* current_item_ = nullptr;
    // Moving the editor between rows takes its focus away for a moment; that is no focus-out.
    bool moving_editor_ = false;
};

}  // namespace zerlin
