// TrackState: bringing audio files, MIDI files and vocal-to-MIDI results into the arrangement.
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUndoCommand>

#include <algorithm>
#include <cmath>

#include "audio/audio_bridge.h"
#include "center/sensor_center.h"
#include "document/document.h"
#include "edit/command/pattern_changed_command.h"
#include "edit/command/song_tempo_edit_command.h"
#include "interchange/midi_project.h"
#include "models/local_provider.h"
#include "models/model_provider.h"
#include "util/app_paths.h"
#include "view/dialog/file_chooser.h"
#include "view/dialog/import_bgm_dialog.h"
#include "view/dialog/import_midi_dialog.h"
#include "view/track/track_scene.h"
#include "view/track/track_state.h"
#include "view/track/track_widget.h"
#include "view/undo/refusal_toast.h"
#include "view/widget/locked_edit.h"
#include "view/widget/zl_toast.h"
#include "works/bean/ai_singer.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/curve_container.h"
#include "works/bean/note.h"
#include "works/bean/pattern_track.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/singer_list.h"
#include "works/bean/tempo.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

// Brings audio files, MIDI files and vocal-to-MIDI results into the work, each as one parent
// command holding the new tracks, the patterns and, if wanted, a new tempo list. The file dialogs
// pass a path to HandleAudioImport or HandleMidiImport, which read it, may ask the user, and go on
// to ImportAudioPattern or ImportMidiPatterns; HandleA2MMid takes a result directly. The limits
// are checked before the parent runs. A tempo change is the exception to that order: it is written
// to the work first, because an audio clip's length in ticks depends on it, so a later refusal
// must put the old tempos back.
constexpr char kAudioFolderKey[] = "preferences_import_audio_path";
constexpr char kMidiFolderKey[] = "preferences_import_midi_path";
constexpr char kAskMaterialTempoKey[] = "preferences_material_set_bpm_1";


/// The folder of the last import of this kind, else the user's music folder.
QString StartFolder(const char* key) {
    return FileChooser::StartFolder(ModelProvider::GetInstance()->GetSettingString(kPreferencesGroup, key, QString()),
                                    QStandardPaths::MusicLocation);
}

// Lyric and pronunciation change together, so the pronunciation read from the file doesn't stay
// under the new lyric.
void SetLaLyric(Note& note) {
    note.set_lyric(QStringLiteral("啦"));
    note.SetPronunciation(QStringLiteral("la"));
}

/// Notes or clips anywhere in the work: a tempo change would move them against the bars.
bool HasNotesOrClips(const Work& work) {
    for (int t = 0; t < work.GetTrackCount(); ++t) {
        const auto track = std::dynamic_pointer_cast<PatternTrack>(work.GetTrack(t));
        // A track that holds no patterns fails the cast, and the null test in the condition skips
        // it.
        for (int p = 0; track && p < track->GetPatternCount(); ++p) {
            const std::shared_ptr<Pattern> pattern = track->GetPattern(p);
            const auto sing = std::dynamic_pointer_cast<SingPattern>(pattern);
            // A singing pattern counts only when it has notes, an audio pattern always. A work
            // with nothing but empty singing patterns therefore has no content.
            if (sing ? sing->GetNoteCount() > 0 : std::dynamic_pointer_cast<AudioPattern>(pattern) != nullptr) {
                return true;
            }
        }
    }
    return false;
}

/// A rap import or one without lyrics targets a track of this kind.
bool TrackMatches(const std::shared_ptr<Track>& track, bool singing) {
    const auto sing = std::dynamic_pointer_cast<SingTrack>(track);
    // True for a singing track when `singing` is set and for a rap track when it is not. Null and
    // audio tracks fail the cast and never match.
    return sing && sing->is_rap_track() != singing;
}

}  // namespace

TrackState::MidiReader TrackState::DefaultMidiReader() { return &ReadMidiProject; }

void TrackState::SetMidiReader(MidiReader reader) {
    // An empty function is replaced, so the imports can call midi_reader_ without testing it.
    midi_reader_ = reader ? std::move(reader) : DefaultMidiReader();
}

// Without a work the answer is also true, but no toast is shown. Zero needed tracks pass in a work
// that is exactly full, so an import into existing tracks is still possible there.
bool TrackState::RefuseNewTracks(int needed) {
    const auto work = document_.work();
    if (!work) {
        return true;
    }
    if (work->GetTrackCount() + needed <= kMaxTrackCount) {
        return false;
    }
    ZLToast::GetInstance()->ShowToast(1, tr("超出最大轨道限制"));
    return true;
}

std::shared_ptr<AudioTrack> TrackState::SelectedEmptyAudioTrack() const {
    const auto work = document_.work();
    if (!work) {
        return nullptr;
    }
    // Follows the order in which the tracks were selected, not their order in the work.
    for (const int index : selected_tracks_) {
        const auto audio = std::dynamic_pointer_cast<AudioTrack>(work->GetTrack(index));
        if (audio && audio->IsEmpty()) {
            return audio;
        }
    }
    return nullptr;
}

void TrackState::ImportAudioForFileSelectDialog(std::shared_ptr<AudioTrack> track, int tick) {
    const QString filter = tr("音频文件 (%1);;所有文件 (*.*)")
                               .arg(QStringLiteral("*.mp3 *.wav *.flac *.ape *.m4a *.ogg *.mp4 *.mp2"));
    const QString file = FileChooser::OpenFile(view_, tr("导入音频"), StartFolder(kAudioFolderKey), filter);
    if (file.isEmpty()) {
        return;
    }
    // The folder is stored before the file is read, so it is remembered even when the import
    // fails.
    ModelProvider::GetInstance()->SetSetting(kPreferencesGroup, kAudioFolderKey, QFileInfo(file).absolutePath());
    HandleAudioImport(file, std::move(track), tick, false, 120.0f);
}

void TrackState::ImportMidiForFileSelectDialog(std::shared_ptr<SingTrack> track, int tick) {
    const auto work = document_.work();
    if (!work) {
        return;
    }
    // Asked before the chooser opens, so that nobody picks a file in vain. How many tracks the
    // import really needs is known only later, in ImportMidiPatterns.
    if (work->GetTrackCount() >= kMaxTrackCount) {
        ZLToast::GetInstance()->ShowToast(1, tr("超出最大轨道限制"));
        return;
    }
    const QString file = FileChooser::OpenFile(view_, tr("导入 MIDI"), StartFolder(kMidiFolderKey),
                                               tr("MIDI 文件 (*.mid *.midi);;所有文件 (*.*)"));
    if (file.isEmpty()) {
        return;
    }
    ModelProvider::GetInstance()->SetSetting(kPreferencesGroup, kMidiFolderKey, QFileInfo(file).absolutePath());
    HandleMidiImport(file, std::move(track), tick, false, QString());
}

void TrackState::HandleAudioImport(QString path, std::shared_ptr<AudioTrack> track, int tick, bool isMaterial,
                                   float materialBpm) {
    // A given track needs no new one, so the limit matters only without it.
    if (!track && RefuseNewTracks(1)) {
        return;
    }
    // Only a regular file is opened: a FIFO or a device given here is refused at once and never
    // holds this (GUI) thread.
    QString problem;
    const double duration = AudioBridge::GetInstance()->GetAudioFileDuration(path, &problem);
    // Written as a negation so that a NaN duration is refused along with zero and negative ones.
    if (!(duration > 0)) {
        SensorCenter::GetInstance()->TrackImportAudio(false, QStringLiteral("音频加载错误"), isMaterial);
        const QString text = tr("音频加载错误: %1").arg(path);
        ZLToast::GetInstance()->ShowToast(3, problem.isEmpty() ? text : text + QStringLiteral("（") + problem +
                                                                              QStringLiteral("）"));
        return;
    }
    // Only a material asks, and only while the setting is on, which is its default. With the
    // setting off a material sets its tempo without asking; an ordinary import never touches the
    // tempo.
    if (isMaterial && ModelProvider::GetInstance()->GetSettingBool(kPreferencesGroup, kAskMaterialTempoKey, true)) {
        auto* notice = new ImportBgmDialog(view_);
        // The pending import lives in this connection and goes with the dialog.
        connect(notice, &QDialog::finished, this, [this, path, track, tick, duration, isMaterial, materialBpm](int result) {
            // QDialog reports a rejected dialog as 0, and then nothing is imported.
            if (result != 0) {
                ImportAudioPattern(path, track, tick, duration, isMaterial, materialBpm, true);
            }
        });
        notice->open();
        return;
    }
    ImportAudioPattern(path, std::move(track), tick, duration, isMaterial, materialBpm, isMaterial);
}

// Builds the tempo change, the track and the clip under one parent. Every return before Execute
// has to delete that parent and leave the work's tempos as they were.
void TrackState::ImportAudioPattern(const QString& path, std::shared_ptr<AudioTrack> track, int tick,
                                    double duration, bool isMaterial, float bpm, bool withTempo) {
    const auto work = document_.work();
    // Checked again: the work may have grown while the notice was open.
    if (!work || (!track && RefuseNewTracks(1))) {
        return;
    }
    const QString name = QFileInfo(path).baseName();
    auto* parent = new QUndoCommand();
    SongTempoEditCommand* tempo = nullptr;
    if (withTempo) {
        tempo = new SongTempoEditCommand(document_, parent);
        // The command records the tempo list twice, here before the edit and again after it. Both
        // calls must enclose the edit, or undo and redo would have the wrong lists.
        tempo->RecordTempos(true);
        LockedEdit(document_, [&] {
            work->ClearTempos();
            work->AddTempo(0, bpm);
        });
        tempo->RecordTempos(false);
        if (ShowRefusal(tempo->Refusal())) {
            delete parent;  // the tempo list is back as it was
            return;
        }
    }
    // Measured under the tempo the clip will play at; a clip longer than the longest work would
    // save and never open again.
    const qint64 ticks = static_cast<qint64>(work->SecondToTick(work->TickToSecond(tick) + duration)) - tick;
    // The length is the end tick minus the start tick: a sound that starts at tick 1000 and ends
    // at 5800 has 4800 ticks, all of them played. It stays 64-bit until it has passed this check.
    if (RefuseBrokenLimit(CheckPatternRange(tick, ticks, 0, ticks))) {
        // The new tempo is already in the work although the parent never ran, and deleting a
        // command undoes nothing. The restore must come first, because the parent owns the tempo
        // command.
        if (tempo != nullptr) {
            tempo->RestoreOldTempos();
        }
        delete parent;
        return;
    }
    // The new track's command joins the parent before the clip's, so on redo the track is there
    // when the clip is added.
    if (!track) {
        track = std::dynamic_pointer_cast<AudioTrack>(CreateNewAudioTrack(parent, -1));
        track->set_name(name);
    }
    const int length = static_cast<int>(ticks);
    auto pattern = std::make_shared<AudioPattern>(path, name, tick, length, 0, length);
    // From here the pattern points to the path returned by the copy into the work's audio, not to
    // the file the user picked.
    pattern->set_audio_file_path(AppPaths::CopyToWorkAudio(path));
    auto* add = new PatternChangedCommand(document_, track, pattern, parent);
    add->SetDelete(false);
    parent->setText(tr("导入音频"));
    if (scene_ != nullptr) {
        scene_->clearSelection();
    }
    document_.Execute(parent);
    ExpandWorksDuration(tick + length);
    SensorCenter::GetInstance()->TrackImportAudio(true, QString(), isMaterial);
}

void TrackState::HandleMidiImport(QString path, std::shared_ptr<SingTrack> track, int tick, bool isMaterial,
                                  QString title) {
    const std::shared_ptr<MidiProject> project = midi_reader_(path, tick, 0, 0, false);
    auto fail = [isMaterial](const QString& reason) {
        SensorCenter::GetInstance()->TrackImportMidi(false, reason, isMaterial);
        ZLToast::GetInstance()->ShowToast(3, reason);
    };
    if (!project) {
        fail(tr("解析midi文件失败"));
        return;
    }
    if (project->patterns.isEmpty()) {
        fail(tr("未找到有效内容"));
        return;
    }
    QList<std::shared_ptr<SimpleMidiTrack>> rows;
    // Row i always describes pattern i. ImportMidiPatterns relies on this when it pairs them by
    // index, so neither list may be filtered or sorted on its own.
    for (int i = 0; i < project->patterns.size(); ++i) {
        auto row = std::make_shared<SimpleMidiTrack>();
        // The name of the MIDI track the pattern came from, not the file's i-th name event.
        const QString name = project->pattern_track_names.value(i);
        row->name = name.trimmed().isEmpty() ? tr("未命名") : name;
        row->note_count = QString::number(project->patterns.at(i)->GetNoteCount());
        rows.append(row);
    }
    // A material skips the dialog, so the rows keep the selection they were created with. It takes
    // the file's lyrics and leaves the work's tempo alone.
    if (isMaterial) {
        // A MIDI material is a rap flow: every track of it becomes a rap track.
        ImportMidiPatterns({rows, project, track, true, title}, false, true, false, 1);
        return;
    }
    // The dialog starts with 2 without a target track, 1 for a rap track and 0 for a singing one.
    // If there is no rap singer, it is 0 in every case.
    int kind = !track ? 2 : (track->is_rap_track() ? 1 : 0);
    if (!SingerList::GetInstance()->HasRapSinger()) {
        kind = 0;
    }
    auto* dialog = new ImportMidiDialog(kind, view_);
    dialog->SetMidiTracks(rows);
    const auto work = document_.work();
    dialog->SetWorkHasContent(work && HasNotesOrClips(*work));
    // Holds the rows and the project by shared pointer until the user confirms. The dialog has the
    // same row objects, so a selection changed there is seen by the import.
    PendingMidiImport pending{rows, project, track, false, title};
    connect(dialog, &ImportMidiDialog::ConfirmImport, this,
            [this, pending](bool importTempo, bool importLyrics, bool singingTrack, int rapType) {
                ImportMidiPatterns(pending, importTempo, importLyrics, singingTrack, rapType);
            });
    dialog->open();
}

// Dry run of the track choice in ImportMidiPatterns; both must follow the same rule, or the limit
// is checked against a wrong count. Take target 2 in a work of four tracks with three selected
// rows: if tracks 2 and 3 match, only the third row needs a new track. If track 3 doesn't match,
// the second row needs one as well, and the result is 2. The caller must make sure there is a
// work.
int TrackState::NewTracksForMidiImport(const PendingMidiImport& import, bool singingTrack) const {
    const auto work = document_.work();
    int target = import.track ? work->GetTrackIndex(import.track) : -1;
    int needed = 0;
    for (const auto& row : import.rows) {
        if (!row->selected) {
            continue;
        }
        if (target < 0 || target >= work->GetTrackCount() || !TrackMatches(work->GetTrack(target), singingTrack)) {
            ++needed;
        }
        // Moves on after each selected row, even one that needs a new track. Without a given track
        // it stays at -1, and every selected row gets a new track.
        if (target >= 0) {
            ++target;
        }
    }
    return needed;
}

// Checks everything first and only then changes the work. The limits are tested here and not in
// HandleMidiImport, because the work may have changed while the dialog was open.
void TrackState::ImportMidiPatterns(const PendingMidiImport& import, bool importTempo, bool importLyrics,
                                    bool singingTrack, int rapType) {
    const auto work = document_.work();
    if (!work) {
        return;
    }
    const bool any_ticked =
        std::any_of(import.rows.cbegin(), import.rows.cend(), [](const auto& row) { return row->selected; });
    if (!any_ticked) {
        SensorCenter::GetInstance()->TrackImportMidi(false, QStringLiteral("未选择有效midi"), import.is_material);
        ZLToast::GetInstance()->ShowToast(1, tr("未选择有效midi"));
        return;
    }
    // Refused before anything changes, so the work never grows past the track limit.
    const int new_tracks = NewTracksForMidiImport(import, singingTrack);
    if (RefuseNewTracks(new_tracks)) {
        return;
    }
    // Nor past the work's other bounds: a file may bring more than the work has room for.
    qint64 ticks = 0;
    qint64 longest = 0;
    int patterns = 0;
    int notes = 0;
    for (int i = 0; i < import.rows.size() && i < import.project->patterns.size(); ++i) {
        if (!import.rows.at(i)->selected) {
            continue;
        }
        const SingPattern& pattern = *import.project->patterns.at(i);
        // Each pattern must fit by itself; the sums collected below are then checked for all of
        // them together.
        if (RefuseBrokenLimit(CheckPatternRange(pattern.real_pos(), pattern.real_dur(), pattern.play_pos(),
                                                pattern.play_dur()))) {
            return;
        }
        // Added up in 64 bits, so many long patterns can't overflow. Patterns of 1000, 3000 and
        // 2000 ticks give a sum of 6000 and a longest of 3000.
        ticks += pattern.real_dur();
        longest = std::max<qint64>(longest, pattern.real_dur());
        ++patterns;
        notes += pattern.GetNoteCount();
    }
    if (RefuseNewSingPatterns(ticks, longest, patterns, notes)) {
        return;
    }

    auto* parent = new QUndoCommand();
    const MidiProject& project = *import.project;
    if (importTempo) {
        auto* tempo = new SongTempoEditCommand(document_, parent);
        tempo->RecordTempos(true);
        // As a player reads the file: in tick order, the last event at a tick winning, and 120 BPM
        // before the first (a file without any plays at 120 throughout).
        const QList<std::shared_ptr<Tempo>> file_tempos = TempoMap(project);
        QList<std::shared_ptr<Tempo>> tempos;
        tempos.reserve(file_tempos.size());
        for (const std::shared_ptr<Tempo>& point : file_tempos) {
            // Makes new points instead of changing those of the map, and holds the speed within 30
            // to 400: 25 becomes 30 and 500 becomes 400.
            tempos.append(std::make_shared<Tempo>(point->pos(), std::clamp(point->bpm(), 30.0f, 400.0f)));
        }
        // The list is complete before the lock is taken, so the lock is held only for the swap.
        LockedEdit(document_, [&] { work->SetTempoList(std::move(tempos)); });
        tempo->RecordTempos(false);
        if (ShowRefusal(tempo->Refusal())) {
            delete parent;  // the tempo list is back as it was
            return;
        }
    }
    if (scene_ != nullptr) {
        scene_->clearSelection();
    }
    // Must start and advance just as in NewTracksForMidiImport, whose count has already been
    // accepted.
    int target = import.track ? work->GetTrackIndex(import.track) : -1;
    // New tracks join the work only when the command runs, so each gets its own index here.
    int next_new_index = work->GetTrackCount();
    for (int i = 0; i < import.rows.size() && i < project.patterns.size(); ++i) {
        const auto& row = import.rows.at(i);
        if (!row->selected) {
            continue;
        }
        const std::shared_ptr<SingPattern>& pattern = project.patterns.at(i);
        // The pattern read from the file is changed in place and then joins the work itself; no
        // copy is made.
        pattern->set_name(import.is_material ? import.title : row->name);
        if (!singingTrack) {
            pattern->set_rap_type(rapType);
        }
        for (int n = 0; n < pattern->GetNoteCount(); ++n) {
            Note& note = *pattern->GetNote(n);
            const bool sustain = note.lyric() == QStringLiteral("-") || note.pronouncing() == QStringLiteral("-");
            // Without lyrics every note gets the default one. With them, a singing import keeps a
            // "-" note as a held sound, while a rap import gives it the default lyric.
            if (!importLyrics || (!singingTrack && sustain)) {
                SetLaLyric(note);
            }
        }
        std::shared_ptr<Track> destination;
        // An existing track that matches takes the pattern and keeps its own name; only new tracks
        // are named below.
        if (target >= 0 && target < work->GetTrackCount() && TrackMatches(work->GetTrack(target), singingTrack)) {
            destination = work->GetTrack(target);
        } else {
            // The index grows with each new track because the work's count doesn't change inside
            // this loop: with four tracks, two new ones get 4 and 5.
            destination = CreateNewSingTrack(!singingTrack, QString(), parent, next_new_index++);
            destination->set_name(row->name);
            // A material without a target track is named after the new track's singer, or after
            // the title when that singer isn't found.
            if (!import.track && import.is_material) {
                const auto singer = SingerList::GetInstance()->FindSinger(
                    std::static_pointer_cast<SingTrack>(destination)->singer_id());
                destination->set_name(singer ? singer->name() : import.title);
            }
        }
        if (target >= 0) {
            ++target;
        }
        // Comes after the command of a new track under the same parent, so the track joins before
        // its pattern does.
        auto* add = new PatternChangedCommand(document_, destination, pattern, parent);
        add->SetDelete(false);
        work->UpdatePatternTonics(pattern, true);
        ExpandWorksDuration(pattern->real_pos() + pattern->real_dur());
    }
    if (parent->childCount() > 0) {
        parent->setText(tr("导入midi"));
        document_.Execute(parent);
    } else {
        delete parent;
    }
    SensorCenter::GetInstance()->TrackImportMidi(true, QString(), import.is_material);
    if (importLyrics && project.unreadable_lyrics > 0) {
        // The notes came in; their words could not be read in any encoding the import knows.
        ZLToast::GetInstance()->ShowToast(1, tr("%n 个音符的歌词编码无法识别，这些音符使用默认歌词“啦”", nullptr,
                                                project.unreadable_lyrics));
    }
}

// `times` holds one consonant length in seconds for each note, and `pitches` holds frequencies at
// 100 values a second. The notes always go to a new singing track. The pitch curve is written
// after the command has run.
void TrackState::HandleA2MMid(QString path, const float* pitches, int pitch_count, const float* times,
                              int time_count, std::shared_ptr<AudioPattern> pattern) {
    // The arrays belong to the sender and are valid only during this call.
    const auto work = document_.work();
    if (!work || RefuseNewTracks(1)) {
        return;
    }
    const int source_pos = pattern ? pattern->real_pos() : 0;
    // The range is the audible part of the clip in work ticks: with real_pos 1000, play_pos 200
    // and play_dur 500 it runs from 1200 to 1700. Without a clip all three values are 0.
    const int range_start = source_pos + (pattern ? pattern->play_pos() : 0);
    const int range_end = range_start + (pattern ? pattern->play_dur() : 0);
    const std::shared_ptr<MidiProject> project = midi_reader_(path, source_pos, range_start, range_end, true);
    if (!project) {
        ZLToast::GetInstance()->ShowToast(3, tr("解析midi文件失败"));
        return;
    }
    if (project->patterns.isEmpty()) {
        ZLToast::GetInstance()->ShowToast(3, tr("未找到有效内容"));
        return;
    }
    // Only the first pattern is used, so its length below serves as both the sum and the longest.
    const std::shared_ptr<SingPattern> result = project->patterns.first();
    if (RefuseBrokenLimit(CheckPatternRange(result->real_pos(), result->real_dur(), result->play_pos(),
                                            result->play_dur())) ||
        RefuseNewSingPatterns(result->real_dur(), result->real_dur(), 1, result->GetNoteCount())) {
        return;
    }
    auto* parent = new QUndoCommand();
    // Stops at the shorter of the two lists; notes beyond the given times keep their consonant
    // length. No lock is taken, as the pattern isn't in the work yet.
    for (int i = 0; i < time_count && i < result->GetNoteCount(); ++i) {
        const double consonant = times[i];
        if (std::abs(consonant) > 1e-9) {
            Note& note = *result->GetNote(i);
            const int start = result->real_pos() + note.start_pos();
            // Seconds become ticks under the tempo at the note: if it starts at tick 2000 and the
            // consonant ends at tick 2096, the length is 96. A fixed factor would be wrong where
            // the tempo changes.
            note.set_user_consonant_len(work->SecondToTick(work->TickToSecond(start) + consonant) - start);
        }
    }
    auto track = std::static_pointer_cast<SingTrack>(CreateNewSingTrack(false, QString(), parent, -1));
    track->set_is_rap_track(false);
    auto* add = new PatternChangedCommand(document_, track, result, parent);
    add->SetDelete(false);
    ExpandWorksDuration(result->real_pos() + result->real_dur());
    parent->setText(tr("导入midi"));
    document_.Execute(parent);

    // Without pitch values the import is already complete, and the curve stays as the reader left
    // it.
    if (pitches == nullptr || pitch_count <= 0) {
        return;
    }
    // The pattern is in the work now: the rendering threads read its curve.
    const DocumentLock lock = document_.Lock();
    QList<float>& curve = result->GetCurve(0);
    // The first pitch value belongs to the start of the source clip, not to its audible part or to
    // the new pattern, so times are measured from there.
    const double source_start = work->TickToSecond(source_pos);
    // Entry e stands for the tick real_pos + e. The size of the curve is kept; only its values are
    // replaced.
    for (int e = 0; e < curve.size(); ++e) {
        const double t = work->TickToSecond(result->real_pos() + e) - source_start;
        // Position among the pitch values, usually between two of them. At 1.234 seconds it is
        // 123.4, so values 123 and 124 are mixed with weights 0.6 and 0.4.
        const double w = 100.0 * t;
        const int lo = std::max(0, static_cast<int>(std::floor(w)));
        const int hi = static_cast<int>(std::ceil(w));
        float hz = 0;
        // Ticks before the first value take the first, and those past the last take the last. With
        // 500 values, position 499.2 gives hi 500 and so value 499. This keeps both indices inside
        // the array in the last branch.
        if (t < 0) {
            hz = pitches[0];
        } else if (hi >= pitch_count) {
            hz = pitches[pitch_count - 1];
        } else {
            hz = static_cast<float>(pitches[lo] + (pitches[hi] - pitches[lo]) * (w - lo));
        }
        // The mixing is done in hertz, and the result is converted to the curve's pitch unit only
        // afterwards.
        curve[e] = static_cast<float>(HzToPitch(hz));
    }
}

}  // namespace zerlin
