/*
 * Runs the text entry over note rows. SetEditItem is the centre: it has CommitText store the typed
 * text, then moves the one shared editor from the old row to the new one, and current_item_ names
 * the row that hosts it. Lyric text goes through Tokenize and ApplyLyrics and may change several
 * notes, while a pinyin row changes just its own note. Keys and lost focus arrive in eventFilter,
 * which calls EditNextNote or SetEditMode. After Release or the exit routine editor_ stays null,
 * and SetEditItem and CommitText return at once.
 */
#include "view/piano/edit_word_manager.h"

#include <glog/logging.h>

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <mutex>

#include "util/pinyin/pinyin.h"
#include "view/piano/piano_state.h"
#include "view/piano/sing_note_item.h"
#include "view/piano/text_edit_item.h"
#include "view/piano/tone_edit_item.h"
#include "works/bean/note.h"

namespace zerlin {

namespace {

bool IsChinese(QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5; }
bool IsDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
bool IsLatin(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// Needs a character that passed IsDigit, since it becomes an unchecked index: '2' gives
// kReadings[2], "er".
QString DigitReading(QChar c) {
    static const char* const kReadings[] = {"ling", "yi", "er", "san", "si", "wu", "liu", "qi", "ba", "jiu"};
    return QString::fromLatin1(kReadings[c.unicode() - '0']);
}

}  // namespace

namespace {
std::mutex instance_mutex;
EditWordManager* instance = nullptr;
}  // namespace

EditWordManager* EditWordManager::GetInstance() {
    std::lock_guard<std::mutex> lock(instance_mutex);
    if (instance == nullptr) {
        instance = new EditWordManager;
        qAddPostRoutine(&EditWordManager::DeleteEditorAtExit);
    }
    return instance;
}

void EditWordManager::DeleteEditorAtExit() {
    // The manager outlives the application, its editor must not: a widget left past the
    // application's end keeps font engines the font cache can no longer free.
    if (instance != nullptr && instance->editor_ != nullptr) {
        // The filter goes first: a focus event sent during the delete could otherwise reach
        // eventFilter and start SetEditMode on a half-destroyed editor.
        instance->editor_->removeEventFilter(instance);
        delete instance->editor_;
        instance->editor_ = nullptr;
        instance->current_item_ = nullptr;
    }
}

EditWordManager* EditWordManager::ExistingInstance() {
    std::lock_guard<std::mutex> lock(instance_mutex);
    return instance;
}

EditWordManager::EditWordManager() : editor_(new QLineEdit) {
    editor_->setContextMenuPolicy(Qt::NoContextMenu);
    editor_->setFocusPolicy(Qt::StrongFocus);
    editor_->installEventFilter(this);
    editor_->resize(static_cast<int>(kEditorWidth), static_cast<int>(kEditorHeight));
    // One validator for every pinyin row, owned by the editor.
    pinyin_validator_ = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-zA-Z]+$")), editor_);
}

// The text is committed while edit_mode_ is still true, so listeners of EditModeChanged find the
// edit done. Turning the mode on places no editor; that takes a SetEditItem call.
void EditWordManager::SetEditMode(bool on) {
    if (!on) {
        SetEditItem(nullptr);
    }
    edit_mode_ = on;
    emit EditModeChanged();
}

void EditWordManager::DropEditMode() {
    if (editor_ != nullptr) {
        editor_->clear();  // CommitText takes nothing from an empty editor
    }
    SetEditMode(false);
}

void EditWordManager::SetEditItem(TextEditItem* item) {
    if (editor_ == nullptr) {
        return;
    }
    // The commit has to come before the new limits: setMaxLength(6) would cut a ten-character
    // lyric still in the editor to six. The limits in turn must be set before setText, or a long
    // lyric would be cut by the pinyin limit.
    CommitText(item);
    moving_editor_ = true;
    if (item != nullptr) {
        if (item->IsLyricItem()) {
            editor_->setValidator(nullptr);
            editor_->setMaxLength(kLyricMaxLength);
        } else {
            editor_->setValidator(pinyin_validator_);
            editor_->setMaxLength(kPinyinMaxLength);
        }
    }
    if (current_item_ != nullptr) {
        if (SingNoteItem* note_item = current_item_->NoteItem()) {
            note_item->RefreshTexts();
            // The old note collapses before the new one expands, so moving from lyric to pinyin on
            // the same note leaves its tone item expanded.
            if (ToneEditItem* tone = note_item->tone_item()) {
                tone->SetExpanded(false);
            }
        }
        current_item_->SetEditorWidget(nullptr);
    }
    if (item != nullptr) {
        if (SingNoteItem* note_item = item->NoteItem()) {
            if (ToneEditItem* tone = note_item->tone_item()) {
                tone->SetExpanded(true);
            }
        }
        item->SetEditorWidget(editor_);
        editor_->setText(item->text());
        if (!editor_->hasFocus()) {
            editor_->setFocus();
        }
        editor_->selectAll();
    }
    current_item_ = item;
    moving_editor_ = false;
}

void EditWordManager::CommitText(TextEditItem* next) {
    if (editor_ == nullptr || editor_->text().isEmpty() || current_item_ == nullptr) {
        return;
    }
    SingNoteItem* note_item = current_item_->NoteItem();
    if (note_item == nullptr) {
        return;
    }
    PianoState* state = note_item->controller();
    const QString text = editor_->text();
    // A pinyin edit stays pending while the editor moves to another row and is committed when next
    // is null: tabbing over three pinyin rows and pressing Return makes one commit. A lyric is
    // committed at once, whatever next is.
    if (!current_item_->IsLyricItem()) {
        note_item->BeginEdit();
        note_item->SetPendingLyric(note_item->EffectiveLyric(), text.toLower());
        if (next == nullptr) {
            state->CommitItemEdits(false, true, nullptr, true);
        }
        return;
    }
    const QStringList tokens = Tokenize(text);
    if (tokens.isEmpty()) {
        return;
    }
    const int index = static_cast<int>(state->ItemsSorted().indexOf(note_item));
    if (index >= 0) {
        ApplyLyrics(state, index, tokens);
    }
}

// SetEditItem commits on the way, so typing two characters and pressing Tab fills this note and
// the next, and the editor then sits on the second.
void EditWordManager::EditNextNote() {
    if (current_item_ == nullptr || current_item_->NoteItem() == nullptr) {
        return;
    }
    SingNoteItem* note_item = current_item_->NoteItem();
    const QList<SingNoteItem*> items = note_item->controller()->ItemsSorted();
    const auto index = items.indexOf(note_item);
    if (index < 0 || index + 1 >= items.size()) {
        SetEditMode(false);
        return;
    }
    SingNoteItem* next = items[index + 1];
    SetEditItem(current_item_->IsLyricItem() ? next->lyric_item() : next->pinyin_item());
}

QStringList EditWordManager::Tokenize(QString text) {
    // Line breaks are removed before the loop, so they join where a space separates: "la", a break
    // and "la" give the one token "lala". "你好Love-2" gives 你, 好, love, - and 2.
    text.remove(QChar(u'\n'));
    QStringList tokens;
    QString latin;
    const auto flush = [&] {
        if (!latin.isEmpty()) {
            tokens.append(latin);
            latin.clear();
        }
    };
    for (const QChar c : text) {
        if (c == u'-' || IsChinese(c) || IsDigit(c)) {
            flush();
            tokens.append(QString(c));
        } else if (IsLatin(c)) {
            latin.append(c.toLower());
        } else {
            flush();
        }
    }
    flush();
    return tokens;
}

// Token k goes to note start + k, and tokens beyond the last note are dropped. The loop sets a
// reading per note, the phrase step may replace some of them, and one commit at the end covers
// both.
void EditWordManager::ApplyLyrics(PianoState* state, int start, QStringList tokens) {
    const QList<SingNoteItem*> items = state->ItemsSorted();
    QList<int> chinese_positions;
    QString chinese_chars;
    for (int i = std::max(start, 0); i < items.size(); ++i) {
        const int k = i - start;
        if (k >= tokens.size()) {
            break;  // extra notes keep their lyrics
        }
        QString t = tokens[k];
        SingNoteItem* item = items[i];
        if (t == QStringLiteral("-") && state->RapType() != -1) {
            t = QStringLiteral("啦");
        }
        // Skipping an unchanged lyric keeps the reading its note already has and leaves the
        // character out of the phrase below.
        if (t == item->GetNote()->lyric()) {
            continue;
        }
        item->BeginEdit();
        if (t == QStringLiteral("-")) {
            if (i == 0) {
                continue;
            }
            // A hyphen holds the previous note, which is stretched or cut to end where this one
            // starts: with starts 480 and 960 its length becomes 480.
            item->SetPendingLyric(t, t);
            SingNoteItem* previous = items[i - 1];
            previous->BeginEdit();
            previous->SetPendingLength(item->EffectiveStart() - previous->EffectiveStart());
            continue;
        }
        QString reading = QString::fromStdString(Pinyin::GetFirstPinyin(t));
        if (reading.isEmpty()) {
            reading = t;
        }
        if (t.size() == 1 && IsDigit(t[0])) {
            reading = DigitReading(t[0]);
        } else if (t.size() == 1 && IsChinese(t[0])) {
            chinese_positions.append(i);
            chinese_chars.append(t);
        }
        item->SetPendingLyric(t, reading);
    }
    if (chinese_positions.size() > 1) {
        // Read the changed characters as one phrase so the dictionary's phrase readings apply.
        const std::vector<std::string> syllables = Pinyin::TextToPinyin(chinese_chars);
        // Syllable j belongs to character j only when the counts agree; otherwise the single
        // readings stay. Characters are joined even across notes that took other tokens, so 你2好 is
        // read as 你好.
        if (syllables.size() == static_cast<size_t>(chinese_positions.size())) {
            QStringList applied;
            for (int j = 0; j < chinese_positions.size(); ++j) {
                if (syllables[static_cast<size_t>(j)].empty()) {
                    continue;
                }
                SingNoteItem* item = items[chinese_positions[j]];
                const QString reading = QString::fromStdString(syllables[static_cast<size_t>(j)]);
                item->SetPendingLyric(item->EffectiveLyric(), reading);
                applied.append(reading);
            }
            DLOG(INFO) << "edit word manager handle py: " << applied.join(QStringLiteral(", ")).toStdString();
        }
    }
    state->CommitItemEdits(false, true, nullptr, true);
}

// Keeps SetEditItem and Release from touching the destroyed row. Text still in the editor is then
// not committed, as CommitText needs a row.
void EditWordManager::ForgetItem(TextEditItem* item) {
    if (current_item_ == item) {
        current_item_ = nullptr;
    }
}

// Commits nothing. With deleteLater an editor event still being handled can finish, and the null
// editor_ leaves DeleteEditorAtExit nothing to delete.
void EditWordManager::Release() {
    DLOG(INFO) << "release edit word manager";
    if (editor_ == nullptr) {
        return;
    }
    if (current_item_ != nullptr) {
        current_item_->SetEditorWidget(nullptr);
    }
    editor_->removeEventFilter(this);
    editor_->deleteLater();
    editor_ = nullptr;
    current_item_ = nullptr;
}

bool EditWordManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched != editor_) {
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FocusOut && !moving_editor_ && edit_mode_) {
        SetEditMode(false);
    }
    // Tab and Return are handled here rather than by shortcuts: the editor sits in a proxy inside
    // the scene, where the shortcut map never sees its keys (it is no active window of its own).
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
            EditNextNote();
            return true;
        }
        if (key->matches(QKeySequence::InsertParagraphSeparator)) {
            SetEditMode(false);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zerlin
