#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoCommand>

#include <cmath>
#include <vector>

#include "app/isolated_user.h"
#include "audio/support/wav_bytes.h"
#include "center/sensor_center.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "interchange/midi_project.h"
#include "interchange/smf_test_bytes.h"
#include "support/non_regular_files.h"
#include "util/app_paths.h"
#include "view/dialog/file_chooser.h"
#include "view/dialog/import_bgm_dialog.h"
#include "view/dialog/import_midi_dialog.h"
#include "view/track/control/tempo_area_op.h"
#include "view/track/track_fixture.h"
#include "works/bean/curve_container.h"
#include "works/bean/note.h"
#include "works/bean/tempo.h"
#include "works/bean/work_limits.h"
#include "works/project/project_file_manager.h"

namespace zerlin::test {
namespace {

using TempoList = QList<QPair<int, float>>;

QString Text(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

/// The arrangement fixture with the real imports, a fresh user (settings, data folder) and a MIDI
/// reader that hands out the project the test built.
class TrackImportTest : public TrackFixture {
protected:
    void SetUp() override {
        TrackFixture::SetUp();
        state->record = false;
        ModelProvider::GetInstance()->InitLocalProvider();
        state->SetMidiReader([this](const QString& path, int insert, int start, int end, bool vocal) {
            reads << QStringLiteral("%1 %2 %3 %4 %5").arg(QFileInfo(path).fileName()).arg(insert).arg(start).arg(end).arg(Text(vocal));
            return midi;
        });
        SensorCenter::GetInstance()->TakeStagedEvents();
    }
    void TearDown() override {
        FileChooser::SetAnswer({});
        emit ModelProvider::GetInstance()->SnRelease();
        ModelProvider::GetInstance()->WaitForProviderThreads();
        TrackFixture::TearDown();
    }

    QString WriteWav(const QString& name, double seconds) {
        const int rate = 8000;
        std::vector<float> samples(static_cast<size_t>(seconds * rate), 0.1f);
        const auto bytes = audio::test::MakeWav(samples, rate, 1, audio::test::WavSamples::int16);
        const QString path = QDir(files.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }

    /// A MIDI track's pattern at `tick` holding notes with these lyrics, one beat each.
    static std::shared_ptr<SingPattern> MidiPattern(int tick, const QStringList& lyrics) {
        auto pattern = std::make_shared<SingPattern>(tick, 1920 * 2);
        for (int i = 0; i < lyrics.size(); ++i) {
            auto note = std::make_shared<Note>(i * 480, 480, 60);
            note->set_lyric(lyrics.at(i));
            note->SetPronunciation(lyrics.at(i) == QStringLiteral("-") ? QStringLiteral("-") : QStringLiteral("x"));
            pattern->AddNote(note);
        }
        return pattern;
    }
    void SetMidi(const TempoList& tempos, const QList<QStringList>& tracks, const QStringList& names) {
        midi = std::make_shared<MidiProject>();
        for (const auto& [tick, bpm] : tempos) {
            midi->tempos.append(std::make_shared<Tempo>(tick, bpm));
        }
        for (const QStringList& lyrics : tracks) {
            midi->pattern_track_names.append(names.value(midi->patterns.size()));
            midi->patterns.append(MidiPattern(0, lyrics));
        }
        midi->track_names = names;
    }

    /// Writes a MIDI file into the test's folder; the real reader reads it from now on.
    QString WriteMidi(const QString& name, const zerlin::testing::Bytes& bytes) {
        state->SetMidiReader(nullptr);
        const QString path = QDir(files.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(zerlin::testing::ToQt(bytes));
        return path;
    }

    TempoList Tempos() const {
        TempoList list;
        for (int i = 0; i < work->GetTempoCount(); ++i) {
            list.append({work->GetTempo(i)->pos(), work->GetTempo(i)->bpm()});
        }
        return list;
    }
    template <typename Dialog>
    Dialog* OpenDialog() const {
        return view->findChild<Dialog*>();
    }
    /// The tick box of the dialog's row `index`.
    static QCheckBox* RowBox(QDialog* dialog, int index) {
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("list_view"));
        return list->itemWidget(list->item(index))->findChild<QCheckBox*>(QStringLiteral("item_cb"));
    }
    void Click(QDialog* dialog, const char* button) const {
        ASSERT_NE(dialog, nullptr);
        auto* target = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(target, nullptr);
        target->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    /// The recorded analytics events as "name success reason material".
    static QStringList Events() {
        QStringList out;
        for (const SensorEvent& event : SensorCenter::GetInstance()->TakeStagedEvents()) {
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(event.name)
                       .arg(Text(event.properties.value(QStringLiteral("is_successful")).toBool()))
                       .arg(event.properties.value(QStringLiteral("which_failed_reason")).toString())
                       .arg(Text(event.properties.value(QStringLiteral("is_material_drop")).toBool()));
        }
        return out;
    }
    std::shared_ptr<SingPattern> PatternOfTrack(int index) const {
        const auto track = std::dynamic_pointer_cast<SingTrack>(work->GetTrack(index));
        return track && track->GetPatternCount() > 0 ? std::dynamic_pointer_cast<SingPattern>(track->GetPattern(0))
                                                     : nullptr;
    }

    IsolatedUser user;
    QTemporaryDir files;
    std::shared_ptr<MidiProject> midi;
    QStringList reads;
};

TEST_F(TrackImportTest, AudioFileBecomesAPatternOfItsLengthOnANewTrackInOneStep) {
    const QString path = WriteWav(QStringLiteral("take.one.wav"), 10.0);
    state->HandleAudioImport(path, nullptr, 1920, false, 120.0f);

    ASSERT_EQ(work->GetTrackCount(), 4);
    const auto track = std::dynamic_pointer_cast<AudioTrack>(work->GetTrack(3));
    ASSERT_TRUE(track);
    EXPECT_EQ(track->name(), QStringLiteral("take"));
    ASSERT_EQ(track->GetPatternCount(), 1);
    const auto pattern = std::dynamic_pointer_cast<AudioPattern>(track->GetPattern(0));
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->real_pos(), 1920);
    EXPECT_EQ(pattern->real_dur(), 9600);
    EXPECT_EQ(pattern->play_pos(), 0);
    EXPECT_EQ(pattern->play_dur(), 9600);
    EXPECT_EQ(QFileInfo(pattern->audio_file_path()).absolutePath(), QDir(AppPaths::WorkAudioDir()).absolutePath());
    EXPECT_TRUE(QFile::exists(pattern->audio_file_path()));
    EXPECT_GE(work->duration(), 1920 + 9600);
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("导入音频"));
    EXPECT_EQ(Events(), QStringList{QStringLiteral("import_audio true  false")});

    stack()->undo();
    EXPECT_EQ(work->GetTrackCount(), 3);
}

TEST_F(TrackImportTest, UnreadableAudioChangesNothing) {
    const QString path = QDir(files.path()).filePath(QStringLiteral("missing.wav"));
    state->HandleAudioImport(path, backing, 0, true, 90.0f);
    EXPECT_EQ(ZLToast::GetInstance()->CurrentText(), QStringLiteral("音频加载错误: ") + path + QStringLiteral("（文件不存在）"));
    EXPECT_EQ(backing->GetPatternCount(), 1);
    EXPECT_EQ(stack()->count(), 0);
    EXPECT_EQ(Events(), QStringList{QStringLiteral("import_audio false 音频加载错误 true")});
}

// A path that names no regular file, imported or named by a project's clip. The import probed it
// with FFmpeg's own open on the GUI thread: a FIFO held the editor for good. Each is refused at
// once (nothing but a regular file is ever opened, so a FIFO never gets a reader), and says so.
class NonRegularAudioTest : public TrackImportTest,
                            public ::testing::WithParamInterface<testing::NonRegularCase> {
protected:
    QString BadPath() {
        const QString path = testing::NonRegularPathIn(GetParam().kind, files.path(), QStringLiteral("take.wav"));
        EXPECT_FALSE(path.isEmpty());
        return path;
    }
};

TEST_P(NonRegularAudioTest, AnImportIsRefusedWithItsReason) {
    const QString path = BadPath();
    const testing::FifoReaderWatch watch(testing::FifoBehind(GetParam().kind, path));
    state->HandleAudioImport(path, backing, 0, false, 120.0f);
    EXPECT_EQ(ZLToast::GetInstance()->CurrentText(),
              QStringLiteral("音频加载错误: ") + path + QStringLiteral("（不是普通文件（管道、设备或文件夹））"));
    EXPECT_EQ(backing->GetPatternCount(), 1);
    EXPECT_EQ(stack()->count(), 0);
    EXPECT_FALSE(watch.ReaderSeen());
}

TEST_P(NonRegularAudioTest, AProjectClipIsReadButTheEngineRefusesIt) {
    const QString path = BadPath();
    const testing::FifoReaderWatch watch(testing::FifoBehind(GetParam().kind, path));
    // The project reader keeps the clip (its file is there) without opening it.
    auto saved = std::make_shared<Work>();
    saved->AddTempo(0, 120.0f);
    saved->AddBeat(0, 4, 4);
    saved->AddTone(0, QStringLiteral("-"));
    auto track = std::make_shared<AudioTrack>();
    track->AddPattern(std::make_shared<AudioPattern>(path, QStringLiteral("clip"), 0, 1920, 0, 1920));
    saved->AddTrack(track);
    const QString project = QDir(files.path()).filePath(QStringLiteral("clips.zrlp3"));
    ASSERT_TRUE(ProjectFileManager::SaveProject(saved, project));
    const auto opened = ProjectFileManager().OpenProject(project, nullptr);
    ASSERT_NE(opened, nullptr);
    const auto opened_track = std::dynamic_pointer_cast<AudioTrack>(opened->GetTrack(0));
    ASSERT_TRUE(opened_track && opened_track->GetPatternCount() == 1);
    const auto opened_clip = std::dynamic_pointer_cast<AudioPattern>(opened_track->GetPattern(0));
    ASSERT_TRUE(opened_clip);

    // Placed in the open work, the clip goes to the engine, which refuses it: the arrangement then
    // draws it as "音频读取失败：" and its path.
    auto clip = std::make_shared<AudioPattern>(opened_clip->audio_file_path(), QStringLiteral("clip"), 1920, 1920, 0, 1920);
    backing->AddPattern(clip);
    QSignalSpy answered(AudioBridge::GetInstance(), &AudioBridge::RefreshAudioPatternResult);
    AudioBridge::GetInstance()->AddPattern(clip);
    ASSERT_EQ(answered.count(), 1);
    EXPECT_EQ(answered.at(0).at(0).value<std::shared_ptr<Pattern>>(), clip);
    EXPECT_FALSE(clip->is_added_to_engine());
    EXPECT_EQ(clip->pattern_id().engine_pattern_id(), -1);
    EXPECT_FALSE(watch.ReaderSeen());
}

INSTANTIATE_TEST_SUITE_P(Kinds, NonRegularAudioTest, ::testing::ValuesIn(testing::kNonRegularCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackImportTest, BeatMaterialWithTheNoticeOffReplacesTheTempoListAndUndoesInOneStep) {
    ModelProvider::GetInstance()->SetSetting("preferences", "preferences_material_set_bpm_1", false);
    work->AddTempo(3840, 90.0f);
    const TempoList before = Tempos();
    const QString path = WriteWav(QStringLiteral("beat.wav"), 6.0);

    state->HandleAudioImport(path, backing, 0, true, 100.0f);
    EXPECT_EQ(Tempos(), (TempoList{{0, 100.0f}}));
    ASSERT_EQ(backing->GetPatternCount(), 2);
    EXPECT_EQ(backing->GetPattern(1)->real_dur(), 4800) << "6 s at 100 BPM";
    ASSERT_EQ(stack()->count(), 1);

    stack()->undo();
    EXPECT_EQ(Tempos(), before);
    EXPECT_EQ(backing->GetPatternCount(), 1);
}

TEST_F(TrackImportTest, BeatMaterialNoticeCancelImportsNothingConfirmImportsWithTempo) {
    const QString path = WriteWav(QStringLiteral("beat.wav"), 3.0);
    state->HandleAudioImport(path, nullptr, 0, true, 100.0f);
    Click(OpenDialog<ImportBgmDialog>(), "cancel_bt");
    EXPECT_EQ(work->GetTrackCount(), 3);
    EXPECT_EQ(stack()->count(), 0);

    state->HandleAudioImport(path, nullptr, 0, true, 100.0f);
    Click(OpenDialog<ImportBgmDialog>(), "post_bt");
    EXPECT_EQ(work->GetTrackCount(), 4);
    EXPECT_EQ(Tempos(), (TempoList{{0, 100.0f}}));
    EXPECT_TRUE(ModelProvider::GetInstance()->GetSettingBool("preferences", "preferences_material_set_bpm_1", false))
        << "the box was not ticked, so the notice stays on";
}

TEST_F(TrackImportTest, BeatMaterialNoticeTurnedOffImportsTheNextAccompanimentAtOnce) {
    const QString path = WriteWav(QStringLiteral("beat.wav"), 3.0);
    state->HandleAudioImport(path, backing, 0, true, 100.0f);
    auto* notice = OpenDialog<ImportBgmDialog>();
    ASSERT_NE(notice, nullptr);
    notice->findChild<QCheckBox*>(QStringLiteral("impot_lrc_cb"))->setChecked(true);
    Click(notice, "post_bt");
    ASSERT_EQ(backing->GetPatternCount(), 2);

    work->AddTempo(1920, 90.0f);
    state->HandleAudioImport(path, backing, 0, true, 80.0f);
    EXPECT_EQ(OpenDialog<ImportBgmDialog>(), nullptr);
    EXPECT_EQ(backing->GetPatternCount(), 3);
    EXPECT_EQ(Tempos(), (TempoList{{0, 80.0f}}));
}

TEST_F(TrackImportTest, FileDialogImportRemembersTheFolder) {
    const QString path = WriteWav(QStringLiteral("voice.wav"), 1.0);
    QString asked_folder;
    FileChooser::SetAnswer([&](QWidget*, const QString&, const QString& folder, const QString&) {
        asked_folder = folder;
        return path;
    });
    state->ImportAudioForFileSelectDialog(backing, 960);
    EXPECT_EQ(backing->GetPatternCount(), 2);
    EXPECT_EQ(ModelProvider::GetInstance()->GetSettingString("preferences", "preferences_import_audio_path", {}),
              files.path());

    state->ImportAudioForFileSelectDialog(backing, 960);
    EXPECT_EQ(asked_folder, files.path());
}

// The menu's import used to ignore the selection and always made a new track.
TEST_F(TrackImportTest, MenuImportLandsOnTheSelectedEmptyAudioTrackOnly) {
    const QString path = WriteWav(QStringLiteral("take.wav"), 1.0);
    FileChooser::SetAnswer([&](QWidget*, const QString&, const QString&, const QString&) { return path; });
    auto empty = std::make_shared<AudioTrack>();
    empty->set_name(QStringLiteral("empty"));
    work->AddTrack(empty);
    const int empty_index = work->GetTrackIndex(empty);
    struct Case {
        const char* name;
        QList<int> selected;
        bool lands_on_empty;
    };
    for (const Case& c : {Case{"nothing selected", {}, false}, Case{"a track with a clip", {1}, false},
                          Case{"the empty audio track", {empty_index}, true},
                          Case{"a singing track and the empty one", {0, empty_index}, true}}) {
        SCOPED_TRACE(c.name);
        state->ClearSelectedTracks();
        for (const int index : c.selected) {
            state->AddSelectedTrack(index);
        }
        const int tracks = work->GetTrackCount();
        emit AudioControl::GetInstance()->ImportAudio();
        EXPECT_EQ(work->GetTrackCount(), tracks + (c.lands_on_empty ? 0 : 1));
        EXPECT_EQ(empty->GetPatternCount(), c.lands_on_empty ? 1 : 0);
        EXPECT_EQ(backing->GetPatternCount(), 1);
        stack()->undo();
        EXPECT_EQ(work->GetTrackCount(), tracks);
        EXPECT_TRUE(empty->IsEmpty());
    }
}

struct TempoCase {
    const char* name;
    TempoList midi;
    TempoList expected;
};

class MidiTempoTest : public TrackImportTest, public ::testing::WithParamInterface<TempoCase> {};

// Imported with tempo from the dialog: every point clamped to 30..400, before a first point later
// than 0 the file plays at 120 BPM, and of two points at one tick the last wins.
TEST_P(MidiTempoTest, ReplacesTheTempoList) {
    SetMidi(GetParam().midi, {{QStringLiteral("a")}}, {QStringLiteral("Lead")});
    state->HandleMidiImport(QStringLiteral("song.mid"), nullptr, 0, false, QString());
    auto* dialog = OpenDialog<ImportMidiDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QCheckBox*>(QStringLiteral("import_bpm_cb"))->setChecked(true);
    Click(dialog, "post_bt");
    EXPECT_EQ(Tempos(), GetParam().expected);
    ASSERT_EQ(stack()->count(), 1);
    stack()->undo();
    EXPECT_EQ(Tempos(), (TempoList{{0, 120.0f}}));
}

INSTANTIATE_TEST_SUITE_P(Tempos, MidiTempoTest,
                         ::testing::Values(TempoCase{"Clamped", {{0, 20.0f}, {1920, 500.0f}}, {{0, 30.0f}, {1920, 400.0f}}},
                                           TempoCase{"LateFirst", {{960, 90.0f}}, {{0, 120.0f}, {960, 90.0f}}},
                                           TempoCase{"LastAtATickWins", {{0, 120.0f}, {0, 80.0f}, {1920, 100.0f}},
                                                     {{0, 80.0f}, {1920, 100.0f}}},
                                           TempoCase{"TracksOutOfOrder", {{960, 60.0f}, {0, 90.0f}},
                                                     {{0, 90.0f}, {960, 60.0f}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The tempo box starts ticked only for a work with nothing in it yet, and the dialog says what the
// box will change; confirmed as it starts, an import leaves a filled work's tempo alone.
TEST_F(TrackImportTest, MidiTempoDefaultFollowsTheWorksContent) {
    SetMidi({{0, 90.0f}}, {{QStringLiteral("a")}}, {QStringLiteral("Lead")});
    const auto open = [this] {
        state->HandleMidiImport(QStringLiteral("song.mid"), nullptr, 0, false, QString());
        return OpenDialog<ImportMidiDialog>();
    };
    const auto tip = [](QDialog* dialog) { return dialog->findChild<QLabel*>(QStringLiteral("import_bpm_tip"))->text(); };

    auto* dialog = open();  // the fixture's work holds a clip and a pattern of notes
    ASSERT_NE(dialog, nullptr);
    auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("import_bpm_cb"));
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(tip(dialog), QStringLiteral("保留工程现有曲速"));
    box->setChecked(true);
    EXPECT_TRUE(tip(dialog).contains(QStringLiteral("已有音符和音频片段"))) << tip(dialog).toStdString();
    box->setChecked(false);
    Click(dialog, "post_bt");
    EXPECT_EQ(Tempos(), (TempoList{{0, 120.0f}}));
    stack()->undo();

    // An empty work: ticked, and the file's tempo comes along.
    for (int t = work->GetTrackCount(); t-- > 0;) {
        const auto track = std::dynamic_pointer_cast<PatternTrack>(work->GetTrack(t));
        while (track && track->GetPatternCount() > 0) {
            track->RemovePattern(track->GetPattern(0));
        }
    }
    dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("import_bpm_cb"))->isChecked());
    EXPECT_EQ(tip(dialog), QStringLiteral("将用MIDI文件的曲速替换工程的全部曲速"));
    Click(dialog, "post_bt");
    EXPECT_EQ(Tempos(), (TempoList{{0, 90.0f}}));
}

TEST_F(TrackImportTest, MidiRowsBecomeNewTracksInRowOrderInOneStep) {
    SetMidi({}, {{QStringLiteral("a")}, {QStringLiteral("b"), QStringLiteral("c")}, {QStringLiteral("d")}},
            {QStringLiteral("Lead"), QStringLiteral("Bass")});
    state->HandleMidiImport(QStringLiteral("song.mid"), nullptr, 480, false, QString());
    EXPECT_EQ(reads, QStringList{QStringLiteral("song.mid 480 0 0 false")});
    auto* dialog = OpenDialog<ImportMidiDialog>();
    ASSERT_NE(dialog, nullptr);
    RowBox(dialog, 1)->setChecked(false);
    Click(dialog, "post_bt");

    ASSERT_EQ(work->GetTrackCount(), 5);
    EXPECT_EQ(work->GetTrack(3)->name(), QStringLiteral("Lead"));
    EXPECT_EQ(work->GetTrack(4)->name(), QStringLiteral("未命名")) << "fewer names than MIDI tracks";
    ASSERT_TRUE(PatternOfTrack(4));
    EXPECT_EQ(PatternOfTrack(4)->GetNote(0)->lyric(), QStringLiteral("d"));
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("导入midi"));
    EXPECT_EQ(Events(), QStringList{QStringLiteral("import_midi true  false")});
    stack()->undo();
    EXPECT_EQ(work->GetTrackCount(), 3);
}

// The real reader behind the import: a file on disk becomes a track, and a broken one is reported.
TEST_F(TrackImportTest, MidiFilesOnDiskAreReadByTheRealReader) {
    using zerlin::testing::Bytes;
    using zerlin::testing::Concat;
    using zerlin::testing::Header;
    using zerlin::testing::Message;
    using zerlin::testing::Meta;
    using zerlin::testing::ToQt;
    using zerlin::testing::Track;
    state->SetMidiReader(nullptr);
    const auto write = [this](const QString& name, const Bytes& bytes) {
        const QString path = QDir(files.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ToQt(bytes));
        return path;
    };
    const QString song = write(QStringLiteral("song.mid"),
                               Concat({Header(0, 1, 96), Track({Meta(0, 0x03, "Lead"), Meta(0, 0x05, "你"),
                                                                Message(96, {0x90, 62, 100}), Message(48, {0x80, 62, 0})})}));
    state->HandleMidiImport(song, nullptr, 1920, false, QString());
    Click(OpenDialog<ImportMidiDialog>(), "post_bt");
    ASSERT_EQ(work->GetTrackCount(), 4);
    EXPECT_EQ(work->GetTrack(3)->name(), QStringLiteral("Lead"));
    const auto pattern = PatternOfTrack(3);
    ASSERT_TRUE(pattern && pattern->GetNoteCount() == 1);
    EXPECT_EQ(pattern->real_pos(), 1920);
    EXPECT_EQ(pattern->GetNote(0)->start_pos(), 480);
    EXPECT_EQ(pattern->GetNote(0)->width_pos(), 240);
    EXPECT_EQ(pattern->GetNote(0)->lyric(), QStringLiteral("你"));

    state->HandleMidiImport(write(QStringLiteral("broken.mid"), Concat({Header(1, 1, 0), Track({})})), nullptr, 0,
                            false, QString());
    EXPECT_EQ(ZLToast::GetInstance()->CurrentText(), QStringLiteral("解析midi文件失败"));
    EXPECT_EQ(work->GetTrackCount(), 4);
}

// Each row shows the name of the MIDI track its notes came from: a conductor track's name, or a
// track without notes, took the first rows' names before.
TEST_F(TrackImportTest, MidiRowsAreNamedAfterTheirOwnTracks) {
    namespace mid = zerlin::testing;
    const auto note = [] { return mid::Concat({mid::Message(0, {0x90, 60, 100}), mid::Message(480, {0x80, 60, 0})}); };
    const QString path = WriteMidi(
        QStringLiteral("named.mid"),
        mid::Concat({mid::Header(1, 5, 480), mid::Track({mid::Meta(0, 0x03, "Conductor"), mid::Tempo(0, 500000)}),
                     mid::Track({mid::Meta(0, 0x03, "Lead"), note()}), mid::Track({note()}),
                     mid::Track({mid::Meta(0, 0x03, "Words"), mid::Meta(0, 0x05, "你")}),
                     // "贝斯" in GBK, as a Chinese Windows tool names its tracks.
                     mid::Track({mid::Meta(0, 0x03, "\xB1\xB4\xCB\xB9"), note()})}));
    state->HandleMidiImport(path, nullptr, 0, false, QString());
    auto* dialog = OpenDialog<ImportMidiDialog>();
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("list_view"));
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) {
        shown << list->itemWidget(list->item(i))->findChild<QLabel*>(QStringLiteral("track_name_text"))->text();
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Lead"), QStringLiteral("未命名"), QStringLiteral("贝斯")}));
    Click(dialog, "post_bt");
    ASSERT_EQ(work->GetTrackCount(), 6);
    EXPECT_EQ(work->GetTrack(3)->name(), QStringLiteral("Lead"));
    EXPECT_EQ(work->GetTrack(5)->name(), QStringLiteral("贝斯"));
}

// A file plays at 120 BPM until its first tempo event: imported with its tempo, the work plays it
// so, whatever its own tempo was. Lyrics no encoding can read keep their notes, and the user is told.
TEST_F(TrackImportTest, MidiWithoutTempoPlaysAt120AndUnreadableLyricsAreReported) {
    namespace mid = zerlin::testing;
    work->ClearTempos();
    work->AddTempo(0, 90.0f);
    const QString path = WriteMidi(
        QStringLiteral("plain.mid"),
        mid::Concat({mid::Header(0, 1, 480),
                     mid::Track({mid::Meta(0, 0x05, "\xFF\x80\xFF"), mid::Message(0, {0x90, 60, 100}),
                                 mid::Message(480, {0x80, 60, 0}), mid::Meta(0, 0x05, "好"),
                                 mid::Message(0, {0x90, 62, 100}), mid::Message(480, {0x80, 62, 0})})}));
    state->HandleMidiImport(path, nullptr, 0, false, QString());
    auto* dialog = OpenDialog<ImportMidiDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QCheckBox*>(QStringLiteral("import_bpm_cb"))->setChecked(true);
    Click(dialog, "post_bt");
    EXPECT_EQ(Tempos(), (TempoList{{0, 120.0f}}));
    const auto pattern = PatternOfTrack(3);
    ASSERT_TRUE(pattern && pattern->GetNoteCount() == 2);
    EXPECT_EQ(pattern->GetNote(0)->lyric(), QStringLiteral("啦"));
    EXPECT_EQ(pattern->GetNote(1)->lyric(), QStringLiteral("好"));
    EXPECT_TRUE(ZLToast::GetInstance()->CurrentText().contains(QStringLiteral("编码无法识别")))
        << ZLToast::GetInstance()->CurrentText().toStdString();
}

TEST_F(TrackImportTest, MidiOntoATargetFillsMatchingTracksAndMakesTheRest) {
    SetMidi({}, {{QStringLiteral("a")}, {QStringLiteral("b")}}, {QStringLiteral("Lead"), QStringLiteral("Bass")});
    state->HandleMidiImport(QStringLiteral("song.mid"), voice, 0, false, QString());
    Click(OpenDialog<ImportMidiDialog>(), "post_bt");
    EXPECT_EQ(voice->GetPatternCount(), 2) << "the first row goes onto the target";
    ASSERT_EQ(work->GetTrackCount(), 4) << "the next track is an audio track, so the second row gets a new one";
    EXPECT_EQ(work->GetTrack(3)->name(), QStringLiteral("Bass"));
}

TEST_F(TrackImportTest, RapImportSingsSustainsAsLaWhileASingingImportKeepsThem) {
    const QList<QStringList> lyrics{{QStringLiteral("我"), QStringLiteral("-")}};
    SetMidi({}, lyrics, {QStringLiteral("Flow")});
    state->HandleMidiImport(QStringLiteral("flow.mid"), nullptr, 0, true, QStringLiteral("Title"));
    EXPECT_EQ(OpenDialog<ImportMidiDialog>(), nullptr) << "a material never asks";
    ASSERT_EQ(work->GetTrackCount(), 4);
    const auto rap_track = std::dynamic_pointer_cast<SingTrack>(work->GetTrack(3));
    ASSERT_TRUE(rap_track);
    EXPECT_TRUE(rap_track->is_rap_track());
    EXPECT_EQ(rap_track->name(), QStringLiteral("Title")) << "no catalogue singer: the material's title";
    const auto rapped = PatternOfTrack(3);
    EXPECT_EQ(rapped->rap_type(), 1);
    EXPECT_EQ(rapped->GetNote(0)->lyric(), QStringLiteral("我"));
    EXPECT_EQ(rapped->GetNote(1)->lyric(), QStringLiteral("啦"));
    EXPECT_EQ(rapped->GetNote(1)->pronouncing(), QStringLiteral("la"));

    SetMidi({}, lyrics, {QStringLiteral("Song")});
    state->HandleMidiImport(QStringLiteral("song.mid"), nullptr, 0, false, QString());
    Click(OpenDialog<ImportMidiDialog>(), "post_bt");
    ASSERT_EQ(work->GetTrackCount(), 5);
    EXPECT_EQ(PatternOfTrack(4)->GetNote(1)->lyric(), QStringLiteral("-"));
}

// Faults of the plain import: the rows made as many tracks as were ticked, and the track limit
// was tested only before a MIDI import, so the work grew past 30 tracks.
TEST_F(TrackImportTest, ImportsThatWouldPassTheTrackLimitChangeNothing) {
    FillTracksTo(29);
    SetMidi({{0, 90.0f}}, {{QStringLiteral("a")}, {QStringLiteral("b")}}, {});
    state->HandleMidiImport(QStringLiteral("song.mid"), nullptr, 0, false, QString());
    Click(OpenDialog<ImportMidiDialog>(), "post_bt");
    EXPECT_EQ(ZLToast::GetInstance()->CurrentText(), QStringLiteral("超出最大轨道限制"));
    EXPECT_EQ(work->GetTrackCount(), 29);
    EXPECT_EQ(Tempos(), (TempoList{{0, 120.0f}}));
    EXPECT_EQ(stack()->count(), 0);

    FillTracksTo(30);
    const QString wav = WriteWav(QStringLiteral("v.wav"), 1.0);
    state->HandleAudioImport(wav, nullptr, 0, false, 120.0f);
    const float pitch[] = {220.0f};
    state->HandleA2MMid(QStringLiteral("a2m.mid"), pitch, 1, nullptr, 0, clip);
    EXPECT_EQ(work->GetTrackCount(), 30);
    EXPECT_EQ(stack()->count(), 0);
    EXPECT_EQ(reads.size(), 1) << "the vocal-to-MIDI file is not even read";

    state->HandleAudioImport(wav, backing, 0, false, 120.0f);
    EXPECT_EQ(backing->GetPatternCount(), 2) << "onto an existing track needs no new one";
}

// Works that saved and then never opened again (code 5), the whole work and its backup lost: each
// route that grew one is now refused up front with its reason, and what it accepts reopens.
class WorkBoundsTest : public TrackImportTest {
protected:
    /// The toast on screen, cleared so that the next one shows at once.
    static QString TakeToast() {
        const QString text = ZLToast::GetInstance()->CurrentText();
        Singleton<ZLToast>::DestroyInstance();
        return text;
    }
    bool Reopens() {
        const QString path = QDir(files.path()).filePath(QStringLiteral("bounds.zrlp3"));
        if (!ProjectFileManager::SaveProject(work, path)) {
            return false;
        }
        WorksParseError error(-1);
        const bool opened = ProjectFileManager().OpenProject(path, &error) != nullptr;
        return opened && error.code() == 0;
    }
    /// A MIDI material of `rows` empty patterns of `ticks` each, onto `track` (new rap tracks when null).
    void ImportMaterial(int rows, int ticks, std::shared_ptr<SingTrack> track) {
        midi = std::make_shared<MidiProject>();
        for (int i = 0; i < rows; ++i) {
            midi->patterns.append(std::make_shared<SingPattern>(0, ticks));
        }
        state->HandleMidiImport(QStringLiteral("flow.mid"), std::move(track), 0, true, QStringLiteral("Flow"));
    }
};

// Thirty tracks of a fourteen-minute pattern at 120 BPM passed the bound on all singing patterns
// together, which keeps a work's curves within memory.
TEST_F(WorkBoundsTest, SingingPatternsPastTheTotalAreRefusedAndWhatFitsReopens) {
    constexpr int kFourteenMinutes = 14 * 60 * 960;
    ImportMaterial(26, kFourteenMinutes, nullptr);
    ImportMaterial(2, kFourteenMinutes, rap);  // onto the rap track and the next, no new track
    ASSERT_EQ(work->GetTrackCount(), 29);
    ASSERT_EQ(stack()->count(), 2);
    EXPECT_LE(TotalSingPatternTicks(*work), kMaxTotalPatternTicks);
    EXPECT_TRUE(Reopens());

    ImportMaterial(1, kFourteenMinutes, rap);
    EXPECT_EQ(TakeToast(), WorkLimitText(WorkLimit::kTotalPatternLength));
    EXPECT_EQ(stack()->count(), 2);
    EXPECT_EQ(rap->GetPatternCount(), 1);
    EXPECT_EQ(FindBrokenLimit(*work), WorkLimit::kNone);
}

// A MIDI import let a pattern run to 2^24 ticks while the loader takes 11,520,000; the reader now
// holds notes to the loader's bound.
TEST_F(WorkBoundsTest, MidiPatternsPastTheLongestWorkAreRefused) {
    using zerlin::testing::Concat;
    using zerlin::testing::Header;
    using zerlin::testing::Message;
    using zerlin::testing::ToQt;
    using zerlin::testing::Track;
    state->SetMidiReader(nullptr);
    const QString path = QDir(files.path()).filePath(QStringLiteral("long.mid"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One note from tick 0 to one tick past the longest work (division 480: file ticks are ticks).
    file.write(ToQt(Concat({Header(0, 1, 480), Track({Message(0, {0x90, 60, 100}),
                                                      Message(kMaxWorkTicks + 1, {0x80, 60, 0})})})));
    file.close();
    state->HandleMidiImport(path, nullptr, 0, false, QString());
    EXPECT_EQ(TakeToast(), QStringLiteral("解析midi文件失败"));
    EXPECT_EQ(OpenDialog<ImportMidiDialog>(), nullptr);
    EXPECT_EQ(work->GetTrackCount(), 3);
    EXPECT_EQ(stack()->count(), 0);
}

// An audio clip's ticks follow the tempo: a clip over an hour long passed the longest work when
// the tempo rose to 400 BPM, and an import far along the timeline placed it past the end.
TEST_F(WorkBoundsTest, AudioClipsPastTheLongestWorkAreRefused) {
    // As the engine leaves a placed clip: 4000 s, 3,840,000 ticks at 120 BPM.
    clip->set_real_dur(4000 * 960);
    clip->set_play_dur(4000 * 960);
    clip->set_real_dur_seconds(4000.0);
    clip->set_play_dur_seconds(4000.0);
    // As the tempo lane edits the list: the document refuses, the lane shows why.
    TempoAreaOp lane(state.get(), nullptr);
    const auto set_tempo = [&](float bpm) {
        lane.BeginEdit();
        work->ModifyTempo(0, bpm);
        lane.CommitEdit();
    };
    set_tempo(400.0f);
    EXPECT_EQ(TakeToast(), WorkLimitText(WorkLimit::kPatternLength));
    EXPECT_EQ(Tempos(), (TempoList{{0, 120.0f}}));
    EXPECT_EQ(clip->real_dur(), 4000 * 960);

    set_tempo(200.0f);  // 4000 s at 200 BPM: 6,400,000 ticks, within the bound
    EXPECT_EQ(Tempos(), (TempoList{{0, 200.0f}}));
    EXPECT_EQ(clip->real_dur(), 4000 * 1600);
    EXPECT_TRUE(Reopens());

    const QString wav = WriteWav(QStringLiteral("late.wav"), 1.0);
    state->HandleAudioImport(wav, backing, kMaxWorkTicks + 1, false, 120.0f);
    EXPECT_EQ(TakeToast(), WorkLimitText(WorkLimit::kPosition));
    EXPECT_EQ(backing->GetPatternCount(), 1);
}

TEST_F(TrackImportTest, MidiFailuresShowTheirReason) {
    struct Case {
        std::shared_ptr<MidiProject> project;
        bool tick_none;
        QString text;
    };
    auto empty = std::make_shared<MidiProject>();
    SetMidi({}, {{QStringLiteral("a")}}, {});
    const Case cases[] = {{nullptr, false, QStringLiteral("解析midi文件失败")},
                          {empty, false, QStringLiteral("未找到有效内容")},
                          {midi, true, QStringLiteral("未选择有效midi")}};
    for (const Case& c : cases) {
        midi = c.project;
        state->HandleMidiImport(QStringLiteral("x.mid"), nullptr, 0, false, QString());
        if (c.tick_none) {
            auto* dialog = OpenDialog<ImportMidiDialog>();
            ASSERT_NE(dialog, nullptr);
            RowBox(dialog, 0)->setChecked(false);
            Click(dialog, "post_bt");
        }
        EXPECT_EQ(ZLToast::GetInstance()->CurrentText(), c.text);
        EXPECT_EQ(Events(), QStringList{QStringLiteral("import_midi false %1 false").arg(c.text)});
        Singleton<ZLToast>::DestroyInstance();  // the next text would wait behind this one
    }
    EXPECT_EQ(work->GetTrackCount(), 3);
    EXPECT_EQ(stack()->count(), 0);
}

TEST_F(TrackImportTest, VocalToMidiSetsConsonantsAtTheNotesOwnTempoAndFillsThePitchCurve) {
    // The source clip starts at bar 5 with 96 ticks cut off its front; from bar 5 on the song is
    // at 60 BPM, while the notes' own starts inside the pattern lie in the 120 BPM stretch.
    work->AddTempo(7680, 60.0f);
    clip->set_real_pos(7680);
    clip->set_play_pos(96);
    clip->set_play_dur(1824);
    SetMidi({}, {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}}, {});
    midi->patterns.first()->set_real_pos(7776);
    const float consonants[] = {0.1f, 0.0f, -0.05f};
    const float pitch[] = {0.0f, 220.0f, 440.0f};
    state->HandleA2MMid(QStringLiteral("a2m.mid"), pitch, 3, consonants, 3, clip);

    EXPECT_EQ(reads, QStringList{QStringLiteral("a2m.mid 7680 7776 9600 true")});
    ASSERT_EQ(work->GetTrackCount(), 4);
    const auto track = std::dynamic_pointer_cast<SingTrack>(work->GetTrack(3));
    ASSERT_TRUE(track);
    EXPECT_FALSE(track->is_rap_track());
    const auto result = PatternOfTrack(3);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetNote(0)->user_consonant_len(), 48) << "0.1 s at 60 BPM";
    EXPECT_EQ(result->GetNote(1)->user_consonant_len(), 0) << "no consonant given";
    EXPECT_EQ(result->GetNote(2)->user_consonant_len(), -24);
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), QStringLiteral("导入midi"));
    EXPECT_TRUE(Events().isEmpty());

    // 100 frames a second from the clip's own start; the result begins 0.2 s into it, past the
    // last frame.
    const QList<float>& curve = result->GetCurve(0);
    ASSERT_FALSE(curve.isEmpty());
    EXPECT_NEAR(curve.first(), 69.5, 1e-4) << "440 Hz";
    EXPECT_NEAR(curve.last(), 69.5, 1e-4);

    // A result starting on the clip: the first frame is unvoiced, then frames interpolate in Hz.
    SetMidi({}, {{QStringLiteral("a")}}, {});
    midi->patterns.first()->set_real_pos(7680);
    state->HandleA2MMid(QStringLiteral("a2m.mid"), pitch, 3, consonants, 1, clip);
    const auto second = PatternOfTrack(4);
    ASSERT_TRUE(second);
    EXPECT_FLOAT_EQ(second->GetCurve(0).at(0), -1.0f) << "0 Hz";
    const double w = 100.0 * 5 / 480;  // tick 5 at 60 BPM, in frames
    EXPECT_NEAR(second->GetCurve(0).at(5), HzToPitch(static_cast<float>(220.0 + 220.0 * (w - 1))), 1e-3);
}

}  // namespace
}  // namespace zerlin::test
