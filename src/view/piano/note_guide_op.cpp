#include "view/piano/note_guide_op.h"

#include <QUndoCommand>

#include <utility>

#include "app/services/create_module_service.h"
#include "app/services/track_module_service.h"
#include "audio/audio_control.h"
#include "document/document.h"
#include "document/model_notice.h"
#include "edit/command/note_changed_command.h"
#include "edit/command/song_tempo_edit_command.h"
#include "models/model_provider.h"
#include "view/editor/piano_scale_y_axis.h"
#include "view/editor/scaled_x_axis.h"
#include "view/piano/piano_state.h"
#include "view/piano/piano_widget.h"
#include "view/undo/refusal_toast.h"
#include "view/widget/locked_edit.h"
#include "works/bean/ai_singer.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/singer_list.h"
#include "works/bean/tempo.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

struct DemoNote {
    int start;
    int length;
    int key;
    const char* lyric;
    const char* pinyin;
};

constexpr DemoNote kMelody[] = {
    {1920, 240, 61, "一", "yi"},    {2160, 240, 61, "闪", "shan"},  {2400, 240, 68, "一", "yi"},
    {2640, 240, 68, "闪", "shan"},  {2880, 240, 70, "亮", "liang"}, {3120, 240, 70, "晶", "jing"},
    {3360, 377, 68, "晶", "jing"},  {4080, 240, 66, "天", "tian"},  {4320, 240, 65, "都", "dou"},
    {4560, 240, 65, "是", "shi"},   {4800, 240, 63, "小", "xiao"},  {5040, 240, 63, "星", "xing"},
    {5280, 480, 61, "星", "xing"},
};
constexpr DemoNote kGuideNote = {3840, 240, 66, "满", "man"};

bool IsBlank(const std::shared_ptr<Work>& work) {
    if (work->GetTrackCount() != 1) {
        return false;
    }
    auto track = std::dynamic_pointer_cast<SingTrack>(work->GetTrack(0));
    if (track == nullptr || track->GetPatternCount() != 1) {
        return false;
    }
    auto pattern = std::dynamic_pointer_cast<SingPattern>(track->GetPattern(0));
    return pattern != nullptr && pattern->GetNoteCount() == 0 && pattern->play_pos() == 0;
}

}  // namespace

NoteGuideOp::NoteGuideOp(PianoState* controller) : QObject(controller), controller_(controller) {
    for (const DemoNote& n : kMelody) {
        melody_.append(MakeNote(n.start, n.length, n.key, QString::fromUtf8(n.lyric), QString::fromLatin1(n.pinyin)));
    }
}

QString NoteGuideOp::GuideSingerId() {
    // A singer the catalogue does not know would sing nothing and show a name no one can find.
    SingerList* singers = SingerList::GetInstance();
    const QString configured = ModelProvider::GetInstance()->GetSettingString(kSettingGroup, kSingerIdKey, QString());
    if (const auto singer = singers->FindSinger(configured); singer && singer->is_singing()) {
        return configured;
    }
    for (const auto& singer : singers->singers()) {
        if (singer && singer->is_singing()) {
            return singer->id();
        }
    }
    return {};
}

std::shared_ptr<Note> NoteGuideOp::MakeNote(int start, int length, int key, const QString& lyric,
                                            const QString& pinyin) {
    auto note = std::make_shared<Note>(start, length, key);
    note->set_lyric(lyric);
    note->SetPronunciation(pinyin);
    return note;
}

std::shared_ptr<Note> NoteGuideOp::CopyNote(const Note& note) {
    return MakeNote(note.start_pos(), note.width_pos(), note.key_index(), note.lyric(), note.pronouncing());
}

void NoteGuideOp::StartGuide() {
    auto work = controller_->document().work();
    if (work == nullptr) {
        return;
    }
    // Every run places notes of its own: one note object in two patterns would edit both.
    guide_note_ = MakeNote(kGuideNote.start, kGuideNote.length, kGuideNote.key, QString::fromUtf8(kGuideNote.lyric),
                           QString::fromLatin1(kGuideNote.pinyin));
    // The rendering threads read the work under its shared lock: every change here holds it
    // exclusively, and lets go before the signals, whose receivers may take it themselves.
    const auto fill = [&](const std::shared_ptr<SingPattern>& pattern) {
        const DocumentLock lock = controller_->document().Lock();
        for (const auto& note : melody_) {
            pattern->AddNote(CopyNote(*note));
        }
        work->CheckPatternNotes(pattern);
    };

    std::shared_ptr<SingTrack> track;
    std::shared_ptr<SingPattern> pattern;
    lesson_ = Lesson{};
    if (IsBlank(work)) {
        // The blank work's own track and singer (one of the catalogue's) take the lesson.
        track = std::dynamic_pointer_cast<SingTrack>(work->GetTrack(0));
        pattern = std::dynamic_pointer_cast<SingPattern>(track->GetPattern(0));
        for (int i = 0; i < work->GetTempoCount(); ++i) {
            lesson_.tempos_before.append(std::make_shared<Tempo>(work->GetTempo(i)->pos(), work->GetTempo(i)->bpm()));
        }
        LockedEdit(controller_->document(), [&] {
            work->ClearTempos();
            work->AddTempo(0, kGuideBpm);
            pattern->SetViewRange(-1, -1, -1, -1);
        });
        AudioControl::GetInstance()->NotifyTempoChanged();
        fill(pattern);
        // Through the piano area's own switch, so the tool bars follow; closed first, so that
        // an open pattern shows the notes just added.
        controller_->OpenPattern(nullptr, nullptr);
        emit TrackModuleService::GetInstance()->SnSwitchPatternSelectedByPianoUndoCmd(pattern);
        controller_->OpenPattern(track, pattern);
    } else {
        emit TrackModuleService::GetInstance()->SnCreateNewSingerTrackByMenu(false, GuideSingerId());
        const int count = work->GetTrackCount();
        track = count > 0 ? std::dynamic_pointer_cast<SingTrack>(work->GetTrack(count - 1)) : nullptr;
        if (track != nullptr && track->GetPatternCount() == 1) {
            pattern = std::dynamic_pointer_cast<SingPattern>(track->GetPattern(0));
        }
        if (pattern != nullptr) {
            fill(pattern);
            emit TrackModuleService::GetInstance()->SnSwitchPatternSelectedByPianoUndoCmd(pattern);
            controller_->OpenPattern(track, pattern);
            lesson_.track_added = true;
        }
    }
    if (pattern != nullptr) {
        lesson_.track = track;
        lesson_.pattern = pattern;
        for (int i = 0; i < pattern->GetNoteCount(); ++i) {
            lesson_.notes.append(pattern->GetNote(i));
        }
        if (lesson_.track_added) {
            lesson_.notes.clear();  // the track goes as a whole
        }
    }
    // The track, the tempo and the notes are saved with the work, and no undo step holds them.
    // The lesson's pattern is the only one they change what is sung in.
    if (pattern != nullptr) {
        controller_->document().Tell({ModelNotice::What::kEditedOffHistory, track, pattern});
    }

    if (controller_->scale_x() != nullptr) {
        controller_->scale_x()->set_scale_factor(2.0);
    }
    if (controller_->view() != nullptr) {
        controller_->view()->ScrollTickToViewX(controller_->ToAbsoluteTick(kMelody[0].start), 0);
    }
    emit CreateModuleService::GetInstance()->SnGuideNoteRect(GuideNoteRect());
}

QRect NoteGuideOp::GuideNoteRect() const {
    PianoWidget* view = controller_->view();
    if (view == nullptr || guide_note_ == nullptr) {
        return {};
    }
    const double px = controller_->PixelsPerTick();
    const double ry = controller_->RowHeight();
    // Scene x of the note as the roll places it, so that the spot follows a pattern not at 0.
    const QPointF top_left = view->mapFromScene(
        QPointF(controller_->ToAbsoluteTick(guide_note_->start_pos()) * px, (129 - guide_note_->key_index()) * ry));
    return QRectF(top_left.x() + 80, top_left.y() + 18, guide_note_->width_pos() * px + 5, ry + 10).toRect();
}

void NoteGuideOp::RemoveLesson() {
    const Lesson lesson = std::exchange(lesson_, Lesson{});
    const auto work = controller_->document().work();
    if (work == nullptr || lesson.pattern == nullptr || work->GetTrackIndex(lesson.track) < 0) {
        return;  // the user took it out already, or another work is open
    }
    auto* parent = new QUndoCommand(tr("移除教学内容"));
    if (lesson.track_added) {
        emit TrackModuleService::GetInstance()->SnRemoveTrack(parent, lesson.track);
    } else if (lesson.track->GetPatternIndex(lesson.pattern) >= 0) {
        // The note commands act on the pattern open when they are made.
        controller_->OpenPattern(lesson.track, lesson.pattern);
        QList<std::shared_ptr<Note>> notes = lesson.notes;
        notes.append(guide_note_);
        for (const auto& note : notes) {
            if (note != nullptr && lesson.pattern->GetNoteIndex(note) >= 0) {
                (new NoteChangedCommand(controller_->document(), controller_->opened(), note, parent))->SetDelete(true);
            }
        }
        // The lesson's tempo goes only while it is still the lesson's: a tempo the user set since stays.
        const bool lesson_tempo = work->GetTempoCount() == 1 && work->GetTempo(0)->pos() == 0 &&
                                  work->GetTempo(0)->bpm() == kGuideBpm;
        if (!lesson.tempos_before.isEmpty() && lesson_tempo) {
            auto* tempo = new SongTempoEditCommand(controller_->document(), parent);
            tempo->RecordTempos(true);
            QList<std::shared_ptr<Tempo>> copies;
            for (const auto& point : lesson.tempos_before) {
                copies.append(std::make_shared<Tempo>(point->pos(), point->bpm()));
            }
            LockedEdit(controller_->document(), [&] { work->SetTempoList(std::move(copies)); });
            tempo->RecordTempos(false);
            ShowRefusal(tempo->Refusal());  // the notes go all the same
        }
    }
    if (parent->childCount() == 0) {
        delete parent;
        return;
    }
    controller_->document().Execute(parent);
}

void NoteGuideOp::InsertGuideNote() {
    if (guide_note_ == nullptr || !controller_->HasPattern()) {
        return;
    }
    auto* command = new NoteChangedCommand(controller_->document(), controller_->opened(), guide_note_);
    command->SetDelete(false);
    controller_->document().Execute(command);
}

}  // namespace zerlin
