/*
 * Checks that a work saved to a project file opens again with the same saved fields, and fixes the
 * rules and error codes that loading follows. Helpers build either a full Work or a small valid
 * proto::AppModel; the fixture writes models into a temporary folder and opens them through
 * ProjectFileManager, so most loading tests go through real files. Loading tests start from the
 * valid model and change what they are about, which ties a failure to one rule. The last tests
 * make a save break off part-way and compare the bytes on disk with those from before.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <ostream>
#include <sys/resource.h>

#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"
#include "works/bean/work_clone.h"
#include "works/project/project_file_manager.h"

namespace zerlin {
namespace {

// ---------------------------------------------------------------------------------------------
// Fixtures

QByteArray ReadAll(const QString& path) {
    // A file that can't be opened gives the same empty array as an empty file, so tests that
    // compare two reads first assert that the bytes aren't empty.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    // WriteOnly truncates, so writing to a name twice replaces the content. The QFile destructor
    // closes and flushes the file before a test opens it again.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Gives null when the track isn't a PatternTrack or the pattern isn't a SingPattern. Callers
// dereference the result directly, so they must ask for indices they have set up themselves.
std::shared_ptr<SingPattern> SingPatternAt(const std::shared_ptr<Work>& work, int track, int pattern) {
    auto t = std::dynamic_pointer_cast<PatternTrack>(work->GetTrack(track));
    return t ? std::dynamic_pointer_cast<SingPattern>(t->GetPattern(pattern)) : nullptr;
}

// A work that sets every saved field away from its default.
std::shared_ptr<Work> MakeRichWork(const QString& audio_file) {
    auto work = std::make_shared<Work>();
    // Both tempos are exact in hundredths: 87.25 is stored as 8725, so truncation on saving loses
    // nothing and the loaded value can be compared exactly.
    work->AddTempo(0, 120.5f);
    work->AddTempo(1920, 87.25f);
    work->AddBeat(0, 4, 4);
    work->AddBeat(4, 3, 8);
    work->AddTone(0, QStringLiteral("C大调"));
    work->AddTone(8, QStringLiteral("-"));
    work->AddMark(960, QStringLiteral("副歌"));
    work->AddMark(3840, QStringLiteral("bridge"));
    work->set_duration(115200);
    work->master().set_volume(-3.5f);
    work->set_piano_cells(16);
    work->set_loop_start(480);
    work->set_loop_end(7680);
    work->set_is_open_adsorb(false);
    work->set_is_triplets(true);
    work->set_is_loop(true);
    work->set_is_last_play(true);

    // This is track 0, and the pattern named below is its pattern 0. Other tests reach both by
    // index, so adding a track or pattern in front of them would break those tests.
    auto rap = std::make_shared<SingTrack>(QStringLiteral("#8E9CB6"), QStringLiteral("singer-a"));
    rap->set_name(QStringLiteral("主唱"));
    rap->set_volume(-2.0f);
    rap->set_pan(0.25f);
    rap->set_mute(true);
    rap->set_is_reverb_open(true);
    rap->set_reverb_type(3);
    rap->set_reverb_db(-12.0f);
    rap->set_is_rap_track(true);

    // A length of 960 gives a curve with indices 0 to 960 inclusive, which is why the loops below
    // may write index 960.
    auto named = std::make_shared<SingPattern>(QStringLiteral("A段"), 1920, 960, 120, 600);
    named->set_is_mute(true);
    named->set_rap_type(2);
    named->set_sing_method_id(QStringLiteral("method-1"));
    auto note = std::make_shared<Note>(120, 240, 62);
    note->set_lyric(QStringLiteral("你"));
    note->SetPronunciation(QStringLiteral("ni"));
    note->set_user_consonant_len(30);
    // The negative length checks that the sign survives saving.
    note->set_user_sp_len(-5);
    note->set_tone(3);
    note->set_left_pitch(61.5f);
    note->set_right_pitch(63.0f);
    named->AddNote(note);
    // This note keeps its optional fields at their defaults, so one pattern covers notes with and
    // without them.
    named->AddNote(std::make_shared<Note>(480, 120, 64));
    // A slope where each point differs from the one before, for example 62.6 at index 10. Indices
    // 200 to 299 stay undrawn, so the saved line has to stop and start again at the flat stretch
    // from 300.
    for (int i = 10; i < 200; ++i) named->GetCurve(0)[i] = 62.5f + 0.01f * static_cast<float>(i);
    for (int i = 300; i < 320; ++i) named->GetCurve(0)[i] = 60.0f;
    // Only every third point is drawn, so the line is made of single points with gaps of two. 960
    // is a multiple of 3, so the loop also writes the last index, and the next line changes it to
    // zero to put a different value at the very end.
    for (int i = 0; i <= 960; i += 3) named->GetCurve(1)[i] = 0.5f;
    named->GetCurve(1)[960] = 0.0f;
    // A run of zeros and a run of 1.75 with undrawn points between them: zero has to come back as
    // a drawn value.
    for (int i = 50; i < 70; ++i) named->GetCurve(2)[i] = 0.0f;
    for (int i = 500; i < 900; ++i) named->GetCurve(2)[i] = 1.75f;
    rap->AddPattern(named);
    rap->AddPattern(std::make_shared<SingPattern>(7680, 1920));  // unnamed, empty
    work->AddTrack(rap);

    // This is track 1. The failed-save test adds its very long pattern here.
    auto plain = std::make_shared<SingTrack>(QStringLiteral("#FEC37D"), QStringLiteral("singer-b"));
    plain->set_solo(true);
    work->AddTrack(plain);  // a sing track without patterns is kept

    // An empty path gives two sing tracks and no audio, for tests that don't need a clip on disk.
    // With a path the work has four tracks, and the file must exist when the project is opened, or
    // the clip is dropped.
    if (!audio_file.isEmpty()) {
        auto audio = std::make_shared<AudioTrack>();
        audio->set_name(QStringLiteral("伴奏"));
        auto clip = std::make_shared<AudioPattern>(audio_file, QStringLiteral("伴奏"), 0, 19200, 960, 9600);
        clip->set_rising_falling_tone(-2.5f);
        clip->set_is_mute(true);
        audio->AddPattern(clip);
        work->AddTrack(audio);
        // Saved with no clip: it used to be dropped on open, so four tracks came back as three.
        auto empty = std::make_shared<AudioTrack>();
        empty->set_name(QStringLiteral("空音频轨"));
        empty->set_volume(-6.0f);
        work->AddTrack(empty);
    }
    return work;
}

// Every field the file keeps, compared one by one.
void ExpectSameSavedFields(const Work& a, const Work& b) {
    // Floats are compared exactly, since saving and loading must not change a single bit of them.
    EXPECT_EQ(a.duration(), b.duration());
    EXPECT_EQ(a.master().volume(), b.master().volume());
    EXPECT_EQ(a.piano_cells(), b.piano_cells());
    EXPECT_EQ(a.loop_start(), b.loop_start());
    EXPECT_EQ(a.loop_end(), b.loop_end());
    EXPECT_EQ(a.is_open_adsorb(), b.is_open_adsorb());
    EXPECT_EQ(a.is_triplets(), b.is_triplets());
    EXPECT_EQ(a.is_loop(), b.is_loop());
    EXPECT_EQ(a.is_last_play(), b.is_last_play());

    // Counts are asserted, not just expected, because the loops index both works by the count of
    // the first. A failed ASSERT leaves only this function; the calling test carries on.
    ASSERT_EQ(a.GetTempoCount(), b.GetTempoCount());
    for (int i = 0; i < a.GetTempoCount(); ++i) {
        EXPECT_EQ(a.GetTempo(i)->pos(), b.GetTempo(i)->pos());
        EXPECT_EQ(a.GetTempo(i)->bpm(), b.GetTempo(i)->bpm());
    }
    ASSERT_EQ(a.GetBeatCount(), b.GetBeatCount());
    for (int i = 0; i < a.GetBeatCount(); ++i) {
        EXPECT_EQ(a.GetBeat(i)->pos(), b.GetBeat(i)->pos());
        EXPECT_EQ(a.GetBeat(i)->numerator(), b.GetBeat(i)->numerator());
        EXPECT_EQ(a.GetBeat(i)->denominator(), b.GetBeat(i)->denominator());
    }
    ASSERT_EQ(a.GetToneCount(), b.GetToneCount());
    for (int i = 0; i < a.GetToneCount(); ++i) {
        EXPECT_EQ(a.GetTone(i)->pos(), b.GetTone(i)->pos());
        EXPECT_EQ(a.GetTone(i)->tone(), b.GetTone(i)->tone());
    }
    ASSERT_EQ(a.GetMarkCount(), b.GetMarkCount());
    for (int i = 0; i < a.GetMarkCount(); ++i) {
        EXPECT_EQ(a.GetMark(i)->pos(), b.GetMark(i)->pos());
        EXPECT_EQ(a.GetMark(i)->mark(), b.GetMark(i)->mark());
    }

    ASSERT_EQ(a.GetTrackCount(), b.GetTrackCount());
    for (int t = 0; t < a.GetTrackCount(); ++t) {
        // Adds the track index to each failure message raised in this scope; the pattern index is
        // added in the same way further down.
        SCOPED_TRACE(::testing::Message() << "track " << t);
        auto ta = std::dynamic_pointer_cast<PatternTrack>(a.GetTrack(t));
        auto tb = std::dynamic_pointer_cast<PatternTrack>(b.GetTrack(t));
        ASSERT_TRUE(ta && tb);
        // The types must match before going on, because the casts of the second track below are
        // used without a null check.
        ASSERT_EQ(ta->type(), tb->type());
        EXPECT_EQ(ta->volume(), tb->volume());
        EXPECT_EQ(ta->pan(), tb->pan());
        EXPECT_EQ(ta->mute(), tb->mute());
        EXPECT_EQ(ta->solo(), tb->solo());
        EXPECT_EQ(ta->name(), tb->name());
        EXPECT_EQ(ta->color(), tb->color());
        // Audio tracks fail this cast and skip the singer and reverb fields.
        if (auto sa = std::dynamic_pointer_cast<SingTrack>(ta)) {
            auto sb = std::dynamic_pointer_cast<SingTrack>(tb);
            EXPECT_EQ(sa->singer_id(), sb->singer_id());
            EXPECT_EQ(sa->is_reverb_open(), sb->is_reverb_open());
            EXPECT_EQ(sa->reverb_type(), sb->reverb_type());
            EXPECT_EQ(sa->reverb_db(), sb->reverb_db());
            EXPECT_EQ(sa->is_rap_track(), sb->is_rap_track());
        }
        ASSERT_EQ(ta->GetPatternCount(), tb->GetPatternCount());
        for (int p = 0; p < ta->GetPatternCount(); ++p) {
            SCOPED_TRACE(::testing::Message() << "pattern " << p);
            auto pa = ta->GetPattern(p);
            auto pb = tb->GetPattern(p);
            // The two sides are read differently on purpose. A pattern built without a name is
            // saved as 未命名 and comes back with that text as its stored name, so name() is compared
            // with what GetName() gives on the original.
            EXPECT_EQ(pa->GetName(), pb->name());
            EXPECT_EQ(pa->real_pos(), pb->real_pos());
            EXPECT_EQ(pa->real_dur(), pb->real_dur());
            EXPECT_EQ(pa->play_pos(), pb->play_pos());
            EXPECT_EQ(pa->play_dur(), pb->play_dur());
            EXPECT_EQ(pa->is_mute(), pb->is_mute());
            if (auto aa = std::dynamic_pointer_cast<AudioPattern>(pa)) {
                auto ab = std::dynamic_pointer_cast<AudioPattern>(pb);
                EXPECT_EQ(aa->audio_file_path(), ab->audio_file_path());
                EXPECT_EQ(aa->rising_falling_tone(), ab->rising_falling_tone());
                // An audio clip has no curves or notes, and the casts to SingPattern below would
                // give null for it.
                continue;
            }
            auto sa = std::dynamic_pointer_cast<SingPattern>(pa);
            auto sb = std::dynamic_pointer_cast<SingPattern>(pb);
            EXPECT_EQ(sa->singer_id(), sb->singer_id());
            EXPECT_EQ(sa->rap_type(), sb->rap_type());
            EXPECT_EQ(sa->sing_method_id(), sb->sing_method_id());
            // Whole curves are compared, undrawn points and length included; the message names the
            // curve that differs.
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(sa->CopyCurve(c), sb->CopyCurve(c)) << "curve " << c;
            }
            ASSERT_EQ(sa->GetNoteCount(), sb->GetNoteCount());
            for (int n = 0; n < sa->GetNoteCount(); ++n) {
                // Vibrato is left out of the comparison because it isn't written to the file.
                const Note& na = *sa->GetNote(n);
                const Note& nb = *sb->GetNote(n);
                EXPECT_EQ(na.start_pos(), nb.start_pos());
                EXPECT_EQ(na.width_pos(), nb.width_pos());
                EXPECT_EQ(na.key_index(), nb.key_index());
                EXPECT_EQ(na.lyric(), nb.lyric());
                EXPECT_EQ(na.pronouncing(), nb.pronouncing());
                EXPECT_EQ(na.user_consonant_len(), nb.user_consonant_len());
                EXPECT_EQ(na.user_sp_len(), nb.user_sp_len());
                EXPECT_EQ(na.tone(), nb.tone());
                EXPECT_EQ(na.left_pitch(), nb.left_pitch());
                EXPECT_EQ(na.right_pitch(), nb.right_pitch());
            }
        }
    }
}

// A minimal valid file as a message, for tests that break one rule at a time.
proto::AppModel MinimalModel() {
    // The tempo and the beat are both required: without a tempo, or with a beat that has no size,
    // loading stops with code 5. Tempo is in hundredths, so 12000 means 120 BPM. There are no
    // tracks or keys, so each test adds what it needs.
    proto::AppModel model;
    model.set_version("3.0.3");
    auto* tempo = model.add_tempo_list();
    tempo->set_pos(0);
    tempo->set_tempo(12000);
    auto* beat = model.add_beat_list();
    beat->mutable_beat_size()->set_numerator(4);
    beat->mutable_beat_size()->set_denominator(4);
    return model;
}

class ProjectFileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a usable
    // folder.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString PathOf(const QString& name) const { return dir_.filePath(name); }

    QString WriteModel(const proto::AppModel& model, const QString& name = QStringLiteral("song.zrlp3")) {
        // ASSERT macros can't be used in a function that returns a value, so these are EXPECTs and
        // the path is returned even after a failure. Calling this twice with the default name
        // overwrites the first file.
        std::string bytes;
        EXPECT_TRUE(model.SerializeToString(&bytes));
        const QString path = PathOf(name);
        EXPECT_TRUE(WriteAll(path, QByteArray::fromStdString(bytes)));
        return path;
    }

    // A new manager for each load keeps state from one load out of the next. The error pointer may
    // be null.
    std::shared_ptr<Work> Load(const QString& path, WorksParseError* error) {
        return ProjectFileManager().OpenProject(path, error);
    }

    // The error is optional here, for tests that only look at the loaded work.
    std::shared_ptr<Work> LoadModel(const proto::AppModel& model, WorksParseError* error = nullptr) {
        return Load(WriteModel(model), error);
    }

    // gtest makes a new fixture for each test, so each starts with an empty folder, which is
    // deleted with its content at the end. Tests that search or list the folder depend on this.
    QTemporaryDir dir_;
};

// ---------------------------------------------------------------------------------------------
// Round trip

TEST_F(ProjectFileTest, SavedWorkOpensFieldForField) {
    const QString audio = PathOf("backing.wav");
    // The file only has to exist for its clip to be kept; this content isn't playable audio.
    ASSERT_TRUE(WriteAll(audio, "RIFF audio"));
    const auto work = MakeRichWork(audio);
    const QString path = PathOf("rich.zrlp3");

    ASSERT_TRUE(ProjectFileManager::SaveProject(work, path));
    // Starting at -1 shows that opening really sets the code: a 0 afterwards can't be left over
    // from the start value.
    WorksParseError error(-1);
    const auto loaded = Load(path, &error);

    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(error.code(), 0);
    ExpectSameSavedFields(*work, *loaded);
    EXPECT_EQ(SingPatternAt(loaded, 0, 1)->name(), QStringLiteral("未命名"));
    EXPECT_EQ(loaded->project_file_path(), path);
    EXPECT_EQ(loaded->version(), QVersionNumber(3, 0, 3));
    EXPECT_EQ(work->project_file_path(), QString());  // saving leaves the work alone
}

TEST_F(ProjectFileTest, SavedFileIsThePlainSerialisedModel) {
    const auto work = MakeRichWork(QString());
    const QString path = PathOf("plain.zrlp3");
    ASSERT_TRUE(ProjectFileManager::SaveProject(work, path));

    proto::AppModel expected;
    // The path is itself a field of the message, so it must be the one used for saving, or the
    // bytes would differ.
    ProjectFileManager::WorkToModel(work, path.toStdString(), &expected);
    EXPECT_EQ(ReadAll(path).toStdString(), expected.SerializeAsString());
    EXPECT_EQ(expected.version(), "3.0.3");
    EXPECT_EQ(expected.project_file_path(), path.toStdString());
    ASSERT_EQ(expected.track_list_size(), 2);
    // Loading picks the track kind from the part of this URL after the last slash, so that ending
    // is part of the file format.
    EXPECT_EQ(expected.track_list(0).type_url(), "type.googleapis.com/zerlin.proto.SingingTrack");
    proto::SingingTrack track;
    ASSERT_TRUE(expected.track_list(0).UnpackTo(&track));
    EXPECT_EQ(track.type(), proto::Singing_Track);
    EXPECT_EQ(track.pattern_list(0).type(), proto::Singing_Pattern);
    EXPECT_EQ(track.pattern_list(1).name(), "未命名");
    EXPECT_FALSE(track.pattern_list(0).note_list(0).has_vibrato());
}

// Saves and backups write a copy taken on the editing thread: the copy must give the same file.
TEST_F(ProjectFileTest, ACopyOfTheWorkSavesTheSameFile) {
    const QString audio = PathOf("backing.wav");
    ASSERT_TRUE(WriteAll(audio, "RIFF audio"));
    const auto work = MakeRichWork(audio);
    // Without marks the comparison would pass even if the copy lost them.
    ASSERT_GT(work->GetMarkCount(), 0);
    proto::AppModel original;
    proto::AppModel copied;
    // Nothing is written to this name. It only fills the path field, and both models get the same
    // one so that it can't cause a difference.
    ProjectFileManager::WorkToModel(work, "a.zrlp3", &original);
    ProjectFileManager::WorkToModel(CloneWork(work), "a.zrlp3", &copied);
    EXPECT_EQ(copied.SerializeAsString(), original.SerializeAsString());
}

// Notes get their vibrato object only when asked for it: whether they have one changes no byte
// of the file, and the notes read back without vibrato either way.
TEST_F(ProjectFileTest, NotesSaveTheSameWithOrWithoutAVibratoObject) {
    const auto work = MakeRichWork(QString());
    const auto pattern = SingPatternAt(work, 0, 0);
    ASSERT_EQ(pattern->GetNoteCount(), 2);
    // The file names its own path, so every save goes to the same one.
    const QString path = PathOf("song.zrlp3");
    ASSERT_TRUE(ProjectFileManager::SaveProject(work, path));
    const QByteArray none = ReadAll(path);
    ASSERT_FALSE(none.isEmpty());

    // The result is dropped on purpose: the call itself creates the vibrato object, here with its
    // default values.
    pattern->GetNote(0)->vibrato();
    ASSERT_TRUE(ProjectFileManager::SaveProject(work, path));
    EXPECT_EQ(ReadAll(path), none);
    // The second note gets a vibrato with real values, which must leave the file just as unchanged
    // as the default one did.
    pattern->GetNote(1)->vibrato()->Set(0.1f, 0.9f, 6, 1, 0.5f, 0.2f, 0.8f, 0.3f, 0.7f);
    ASSERT_TRUE(ProjectFileManager::SaveProject(work, path));
    EXPECT_EQ(ReadAll(path), none);

    WorksParseError error(-1);
    const auto loaded = Load(path, &error);
    ASSERT_NE(loaded, nullptr);
    for (int n = 0; n < 2; ++n) {
        const auto note = SingPatternAt(loaded, 0, 0)->GetNote(n);
        // This has to be asked before vibrato() is called below, since that call creates the
        // object.
        EXPECT_FALSE(note->HasVibrato());
        EXPECT_EQ(note->vibrato_values().freq(), 0.0f);
        EXPECT_EQ(note->vibrato()->end_percent(), 0.0f);
    }
}

TEST_F(ProjectFileTest, TempoIsStoredTruncatedInHundredths) {
    auto work = MakeRichWork(QString());
    // 99.999 is 9999.9 hundredths and is stored as 9999; rounding would have given 10000. The
    // second tempo, 87.25, is exact and stays 8725.
    work->ModifyTempo(0, 99.999f);
    proto::AppModel model;
    ProjectFileManager::WorkToModel(work, "", &model);
    EXPECT_EQ(model.tempo_list(0).tempo(), 9999);
    EXPECT_EQ(model.tempo_list(1).tempo(), 8725);
}

TEST_F(ProjectFileTest, CurveLinesUseAbsoluteTicks) {
    // The pattern starts at tick 1920, so curve indices 0, 1 and 2 are saved as ticks 1920, 1921
    // and 1922. Equal neighbours aren't merged, and a closing entry of -1 at 1923 marks where the
    // drawn part ends, which makes four entries.
    auto pattern = std::make_shared<SingPattern>(1920, 10);
    for (int i = 0; i < 3; ++i) pattern->GetCurve(0)[i] = 60.5f;
    proto::SingingPattern message;
    ProjectFileManager::SaveCurves(pattern, &message);

    ASSERT_EQ(message.edited_pitch_line_size(), 4);
    const int expected_pos[] = {1920, 1921, 1922, 1923};
    const float expected_value[] = {60.5f, 60.5f, 60.5f, -1.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(message.edited_pitch_line(i).pos(), expected_pos[i]);
        EXPECT_EQ(message.edited_pitch_line(i).value(), expected_value[i]);
    }
    // The empty pattern has the same start and length, so tick 1920 lands on index 0 again and the
    // two curves have the same size.
    auto back = std::make_shared<SingPattern>(1920, 10);
    ProjectFileManager::LoadCurve(message.edited_pitch_line(), back, 0);
    EXPECT_EQ(back->CopyCurve(0), pattern->CopyCurve(0));
}

TEST_F(ProjectFileTest, VibratoIsReadFromOldFilesButNeverSaved) {
    // The model has version 3.0.3, so the vibrato stays on the note as parameters. A file of
    // version 3.0.0 would have it worked into the pitch curve instead.
    proto::AppModel model = MinimalModel();
    proto::SingingTrack track;
    proto::SingingPattern* pattern = track.add_pattern_list();
    pattern->set_real_dur(1920);
    pattern->set_play_dur(1920);
    // Both notes start their vibrato at 0.3. The first ends at 0.8; the second ends at 0.3 and so
    // has an empty range.
    for (float end : {0.8f, 0.3f}) {
        proto::Note* note = pattern->add_note_list();
        note->set_width_pos(480);
        proto::Vibrato* v = note->mutable_vibrato();
        v->set_start(0.3f);
        v->set_end(end);
        v->set_frequency(6);
        v->set_amplitude(1);
        v->set_phase(0.5f);
        v->set_attack_x(0.1f);
        v->set_attack_y(0.9f);
        v->set_release_x(0.2f);
        v->set_release_y(0.7f);
    }
    model.add_track_list()->PackFrom(track);

    const auto work = LoadModel(model);
    ASSERT_NE(work, nullptr);
    const auto loaded = SingPatternAt(work, 0, 0);
    const Vibrato& kept = *loaded->GetNote(0)->vibrato();
    EXPECT_EQ(kept.start_percent(), 0.3f);
    EXPECT_EQ(kept.end_percent(), 0.8f);
    EXPECT_EQ(kept.freq(), 6.0f);
    EXPECT_EQ(kept.amp(), 1.0f);
    EXPECT_EQ(kept.phase(), 0.5f);
    EXPECT_EQ(kept.attack_len(), 0.1f);
    EXPECT_EQ(kept.attack_vol(), 0.9f);
    EXPECT_EQ(kept.release_len(), 0.2f);
    EXPECT_EQ(kept.release_vol(), 0.7f);
    EXPECT_FALSE(loaded->GetNote(1)->HasVibrato());  // start equal to end: ignored
    EXPECT_EQ(loaded->GetNote(1)->vibrato()->freq(), 0.0f);

    proto::AppModel saved;
    // The loaded note does have a vibrato at this point, so its absence from the saved message
    // comes from saving and not from loading.
    ProjectFileManager::WorkToModel(work, "", &saved);
    proto::SingingTrack saved_track;
    ASSERT_TRUE(saved.track_list(0).UnpackTo(&saved_track));
    EXPECT_FALSE(saved_track.pattern_list(0).note_list(0).has_vibrato());
}

// ---------------------------------------------------------------------------------------------
// Loading rules

TEST_F(ProjectFileTest, MissingSettingsLoadAsZeroNotAsDefaults) {
    proto::AppModel model = MinimalModel();
    // The model has no tone list, so this text becomes one key at position 0. The volume and the
    // other settings are left unset, and loading copies them as zero or false over whatever a new
    // Work starts with.
    model.set_current_tone("D大调");
    const auto work = LoadModel(model);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->master().volume(), 0.0f);
    EXPECT_EQ(work->piano_cells(), 0);
    EXPECT_FALSE(work->is_open_adsorb());
    ASSERT_EQ(work->GetToneCount(), 1);  // no tone list: the single key text
    EXPECT_EQ(work->GetTone(0)->pos(), 0);
    EXPECT_EQ(work->GetTone(0)->tone(), QStringLiteral("D大调"));
}

TEST_F(ProjectFileTest, FirstTempoMovesToTickZero) {
    proto::AppModel model = MinimalModel();
    // Only the first tempo is moved: 960 becomes 0, while the second stays at 1920 and isn't
    // shifted along with it.
    model.mutable_tempo_list(0)->set_pos(960);
    auto* second = model.add_tempo_list();
    second->set_pos(1920);
    second->set_tempo(6000);
    const auto work = LoadModel(model);
    ASSERT_NE(work, nullptr);
    ASSERT_EQ(work->GetTempoCount(), 2);
    EXPECT_EQ(work->GetTempo(0)->pos(), 0);
    EXPECT_EQ(work->GetTempo(1)->pos(), 1920);
    EXPECT_EQ(work->GetTempo(1)->bpm(), 60.0f);
}

TEST_F(ProjectFileTest, TrackEntriesGoByTheEndOfTheirTypeUrl) {
    proto::AppModel model = MinimalModel();
    proto::SingingTrack track;
    track.set_name("kept");
    // With this prefix the URL ends in "/zerlin.proto.SingingTrack". The host and the folders
    // before the last slash don't matter.
    model.add_track_list()->PackFrom(track, "any.host/some/prefix");
    model.add_track_list()->PackFrom(track);
    model.mutable_track_list(1)->set_type_url("zerlin.proto.SingingTrack");  // no "/": skipped
    model.add_track_list()->PackFrom(proto::Master());                     // unknown type: skipped
    auto* broken = model.add_track_list();
    broken->set_type_url("type.googleapis.com/zerlin.proto.SingingTrack");
    // The length byte promises three characters but only two follow. The literal is split because
    // "ab" would otherwise be read as more hex digits of the \x03 escape.
    broken->set_value(std::string("\x22\x03" "ab", 4));  // name field cut short: still a track

    const auto work = LoadModel(model);
    ASSERT_NE(work, nullptr);
    // Of the four entries, the first and the last become tracks. Skipped entries leave no gap, so
    // the damaged one is at index 1.
    ASSERT_EQ(work->GetTrackCount(), 2);
    EXPECT_EQ(work->GetTrack(0)->name(), QStringLiteral("kept"));
    EXPECT_EQ(work->GetTrack(1)->type(), 1);
}

TEST_F(ProjectFileTest, RapTypeDependsOnTheTrack) {
    proto::AppModel model = MinimalModel();
    // Track 0 is a normal track and track 1 a rap track, each with one pattern stored as 2 and one
    // stored as 0. The normal track gives -1 for both; on the rap track 2 is kept and 0 becomes 1.
    for (bool rap : {false, true}) {
        proto::SingingTrack track;
        track.set_is_rap_track(rap);
        for (int stored : {2, 0}) {
            proto::SingingPattern* pattern = track.add_pattern_list();
            pattern->set_real_dur(480);
            pattern->set_rap_type(stored);
        }
        model.add_track_list()->PackFrom(track);
    }
    const auto work = LoadModel(model);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(SingPatternAt(work, 0, 0)->rap_type(), -1);
    EXPECT_EQ(SingPatternAt(work, 0, 1)->rap_type(), -1);
    EXPECT_EQ(SingPatternAt(work, 1, 0)->rap_type(), 2);
    EXPECT_EQ(SingPatternAt(work, 1, 1)->rap_type(), 1);
}

TEST_F(ProjectFileTest, LoadedNotesAreChecked) {
    proto::AppModel model = MinimalModel();
    proto::SingingTrack track;
    proto::SingingPattern* pattern = track.add_pattern_list();
    pattern->set_real_dur(1920);
    pattern->set_play_dur(1920);
    proto::Note* note = pattern->add_note_list();
    note->set_width_pos(480);
    note->set_key_index(60);
    model.add_track_list()->PackFrom(track);
    const auto work = LoadModel(model);
    ASSERT_NE(work, nullptr);
    // The test sets no state in the message. A note 480 ticks wide at the start of a 1920-tick
    // pattern, with no neighbour, has to come out as valid.
    EXPECT_EQ(SingPatternAt(work, 0, 0)->GetNote(0)->state(), Note::kStateValid);
}

TEST_F(ProjectFileTest, AudioClipWithoutItsFileIsDroppedWithItsTrack) {
    proto::AppModel model = MinimalModel();
    proto::AudioTrack audio;
    // This file is never created, and its name isn't a hash by which another file could be found.
    audio.add_pattern_list()->set_audio_file_path(PathOf("deleted.wav").toStdString());
    model.add_track_list()->PackFrom(audio);
    proto::SingingTrack sing;
    sing.set_name("after");
    model.add_track_list()->PackFrom(sing);
    // Unrelated files in the project folder give the search for the lost clip something to look
    // through and turn down.
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) ASSERT_TRUE(WriteAll(PathOf(name), name));

    const auto work = LoadModel(model);
    ASSERT_NE(work, nullptr);
    // The audio track goes because its only clip was dropped, and the sing track after it moves up
    // to index 0. An audio track that was saved without clips is kept, as the round-trip test
    // shows.
    ASSERT_EQ(work->GetTrackCount(), 1);
    EXPECT_EQ(work->GetTrack(0)->name(), QStringLiteral("after"));
}

TEST_F(ProjectFileTest, MovedAudioClipIsFoundByItsMd5) {
    const QByteArray content = "audio content";
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    const QString moved = PathOf("moved.mp3");
    ASSERT_TRUE(WriteAll(moved, content));
    proto::AppModel model = MinimalModel();
    proto::AudioTrack audio;
    proto::AudioPattern* clip = audio.add_pattern_list();
    // The old path doesn't exist, but its base name is the MD5 of the content. The file next to
    // the project is called moved.mp3, so only hashing its content can connect the two.
    clip->set_audio_file_path(("/old/place/" + md5 + ".mp3").toStdString());
    clip->set_real_dur(1920);
    model.add_track_list()->PackFrom(audio);

    const auto work = LoadModel(model);
    ASSERT_NE(work, nullptr);
    ASSERT_EQ(work->GetTrackCount(), 1);
    auto track = std::dynamic_pointer_cast<PatternTrack>(work->GetTrack(0));
    // The clip must now point to the file that was found, as an absolute path, not to the stored
    // one.
    EXPECT_EQ(std::dynamic_pointer_cast<AudioPattern>(track->GetPattern(0))->audio_file_path(),
              QFileInfo(moved).absoluteFilePath());
}

TEST_F(ProjectFileTest, AudioTracksNeedTheProjectPath) {
    const QString audio = PathOf("clip.wav");
    ASSERT_TRUE(WriteAll(audio, "x"));
    proto::AppModel model = MinimalModel();
    proto::AudioTrack track;
    track.add_pattern_list()->set_audio_file_path(audio.toStdString());
    model.add_track_list()->PackFrom(track);
    // Calls the conversion directly, without a project path. The clip's file does exist, so the
    // empty path alone is what keeps the audio track out of the work.
    ProjectFileManager manager;
    const auto work = manager.ModelToWork(model, nullptr, QString());
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->GetTrackCount(), 0);
}

// The reader is chosen by the name's suffix, case-sensitively; the content is a native file.
TEST_F(ProjectFileTest, ReaderFollowsTheSuffix) {
    // The bytes are the same in each case, so only the name can change the result. Lower-case
    // .json and .txt end in code 3, the JSON error, and .zrlp in code 5. The other four open
    // normally, .ZRLP and .JSON among them, because the match is case-sensitive.
    const struct {
        const char* name;
        int code;
    } cases[] = {{"a.zrlp3", 0}, {"a.ZRLP", 0}, {"a.JSON", 0}, {"no_suffix", 0},
                 {"a.json", 3},  {"a.txt", 3},  {"a.zrlp", 5}};
    for (const auto& c : cases) {
        WorksParseError error(-1);
        const auto work = Load(WriteModel(MinimalModel(), QString::fromLatin1(c.name)), &error);
        EXPECT_EQ(error.code(), c.code) << c.name;
        EXPECT_EQ(work != nullptr, c.code == 0) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Error codes

struct ErrorCase {
    // Also used as the last part of the test's name, so it must be unique in the table and made of
    // characters gtest allows there.
    const char* name;
    // Gets a fresh minimal model and changes it in place, so cases can't affect each other.
    std::function<void(proto::AppModel&)> edit;
    int code;
};
// gtest finds this through the type's namespace and prints the case name in failures instead of
// the object's raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// Inherits the temporary folder and the load helpers and adds the parameter, so the table runs
// through the same file path as the single tests.
class ProjectFileErrorTest : public ProjectFileTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ProjectFileErrorTest, ReportsItsCode) {
    proto::AppModel model = MinimalModel();
    GetParam().edit(model);
    WorksParseError error(-1);
    const auto work = LoadModel(model, &error);
    EXPECT_EQ(error.code(), GetParam().code);
    // A work comes back exactly when the code is 0; an error never comes with a partly loaded
    // work.
    EXPECT_EQ(work == nullptr, GetParam().code != 0);
}

// The tempo is in hundredths of a BPM, as in the file.
void AddTempo(proto::AppModel& m, int pos, int tempo) {
    auto* t = m.add_tempo_list();
    t->set_pos(pos);
    t->set_tempo(tempo);
}

// Only the two positions vary. They follow different rules: a negative real position is accepted,
// a negative play position is refused with code 5.
void AddPatternWith(proto::AppModel& m, int real_pos, int play_pos) {
    proto::SingingTrack track;
    proto::SingingPattern* p = track.add_pattern_list();
    p->set_real_pos(real_pos);
    p->set_real_dur(480);
    p->set_play_pos(play_pos);
    m.add_track_list()->PackFrom(track);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProjectFileErrorTest,
    ::testing::Values(
        ErrorCase{"CurrentVersion", [](proto::AppModel&) {}, 0},
        ErrorCase{"ShortVersion", [](proto::AppModel& m) { m.set_version("3.0"); }, 0},
        ErrorCase{"NoVersion", [](proto::AppModel& m) { m.clear_version(); }, 0},
        ErrorCase{"NewerVersion", [](proto::AppModel& m) { m.set_version("3.0.4"); }, 6},
        ErrorCase{"LongerVersion", [](proto::AppModel& m) { m.set_version("3.0.3.0"); }, 6},
        ErrorCase{"NoTempo", [](proto::AppModel& m) { m.clear_tempo_list(); }, 5},
        ErrorCase{"SlowestTempo", [](proto::AppModel& m) { m.mutable_tempo_list(0)->set_tempo(3000); }, 0},
        ErrorCase{"FastestTempo", [](proto::AppModel& m) { m.mutable_tempo_list(0)->set_tempo(40000); }, 0},
        ErrorCase{"TooSlow", [](proto::AppModel& m) { m.mutable_tempo_list(0)->set_tempo(2999); }, 7},
        ErrorCase{"TooFast", [](proto::AppModel& m) { m.mutable_tempo_list(0)->set_tempo(40001); }, 7},
        ErrorCase{"FirstTempoNegative", [](proto::AppModel& m) { m.mutable_tempo_list(0)->set_pos(-1); }, 5},
        ErrorCase{"LaterTempoNegative", [](proto::AppModel& m) { AddTempo(m, -1, 12000); }, 5},
        ErrorCase{"NegativePlayPos", [](proto::AppModel& m) { AddPatternWith(m, 0, -1); }, 5},
        ErrorCase{"NegativeRealPos", [](proto::AppModel& m) { AddPatternWith(m, -1, 0); }, 0},
        // A zero numerator or denominator used to reach the bar arithmetic and divide by zero.
        ErrorCase{"ZeroNumerator",
                  [](proto::AppModel& m) { m.mutable_beat_list(0)->mutable_beat_size()->set_numerator(0); }, 5},
        ErrorCase{"NegativeDenominator",
                  [](proto::AppModel& m) { m.mutable_beat_list(0)->mutable_beat_size()->set_denominator(-4); }, 5},
        ErrorCase{"BeatWithoutSize", [](proto::AppModel& m) { m.mutable_beat_list(0)->clear_beat_size(); }, 5}),
    [](const auto& info) { return info.param.name; });

TEST_F(ProjectFileTest, FileLevelErrors) {
    WorksParseError error(-1);
    EXPECT_EQ(Load(PathOf("missing.zrlp3"), &error), nullptr);
    EXPECT_EQ(error.code(), 1);

    ASSERT_TRUE(WriteAll(PathOf("empty.zrlp3"), QByteArray()));
    EXPECT_EQ(Load(PathOf("empty.zrlp3"), &error), nullptr);
    EXPECT_EQ(error.code(), 5);  // parses as an empty model, then has no tempo

    ASSERT_TRUE(WriteAll(PathOf("junk.zrlp3"), QByteArray("\xff\xff\xff\xff not protobuf")));
    EXPECT_EQ(Load(PathOf("junk.zrlp3"), &error), nullptr);
    EXPECT_EQ(error.code(), 5);

    proto::AppModel bad_text = MinimalModel();
    // The explicit size counts the four characters of "3.0." and the one bad byte.
    bad_text.set_version(std::string("3.0.\xff", 5));  // not UTF-8: the whole message fails
    std::string bytes;
    // Serialising still writes the bad text out; it is parsing that refuses it.
    bad_text.SerializePartialToString(&bytes);
    ASSERT_TRUE(WriteAll(PathOf("text.zrlp3"), QByteArray::fromStdString(bytes)));
    EXPECT_EQ(Load(PathOf("text.zrlp3"), &error), nullptr);
    EXPECT_EQ(error.code(), 5);

    // A folder with a project's name does exist, so the result is code 2, can't be opened, and not
    // code 1, doesn't exist.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.zrlp3"));
    EXPECT_EQ(Load(PathOf("folder.zrlp3"), &error), nullptr);
    EXPECT_EQ(error.code(), 2);

    EXPECT_EQ(Load(PathOf("missing.zrlp3"), nullptr), nullptr);  // no error object: just null
}

TEST(WorksParseErrorTest, TextsOfEveryCode) {
    ProjectFileManager manager;
    // The position in this array is the error code, so the order matters. Codes just outside 0 to
    // 8 give an empty text.
    const char* const texts[] = {"没有错误",   "文件不存在", "文件打开失败",  "json解析失败", "不存在note",
                                 "proto解析错误", "版本不匹配", "BPM不符合规范", "未知错误"};
    for (int code = 0; code <= 8; ++code) {
        EXPECT_EQ(manager.GetErrorText(code), QString::fromUtf8(texts[code])) << code;
    }
    EXPECT_TRUE(manager.GetErrorText(9).isEmpty());
    EXPECT_TRUE(manager.GetErrorText(-1).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Saving safely

TEST_F(ProjectFileTest, SaveIntoMissingFolderFails) {
    // Saving doesn't create folders. A null work is turned down before a file of that name
    // appears, which the last check confirms.
    EXPECT_FALSE(ProjectFileManager::SaveProject(MakeRichWork(QString()), PathOf("no/such/folder/a.zrlp3")));
    EXPECT_FALSE(ProjectFileManager::SaveProject(nullptr, PathOf("null.zrlp3")));
    EXPECT_FALSE(QFile::exists(PathOf("null.zrlp3")));
}

// Caps the size of any file this process writes, so the next write past it fails with EFBIG
// the way a full disk would, in the middle of the save.
class ScopedFileSizeLimit {
public:
    // The signal is ignored before the limit is set: by default SIGXFSZ ends the process, and only
    // when it is ignored does write() return an error instead. Only the soft limit is lowered,
    // because an ordinary process couldn't raise the hard limit again. Both settings hold for the
    // whole process, so an object of this class should live as briefly as possible.
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Undone in reverse order, so there is no moment when the limit is in force while the signal
    // could still end the process.
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    // Tests must check this first: if the limit couldn't be set, the save would simply succeed.
    bool active() const { return active_; }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
    bool active_ = false;
};

// Saves used to truncate the old file first, so a failure half-way lost the user's work.
TEST_F(ProjectFileTest, FailedSaveLeavesThePreviousFileUntouched) {
    const QString path = PathOf("keep.zrlp3");
    ASSERT_TRUE(ProjectFileManager::SaveProject(MakeRichWork(QString()), path));
    const QByteArray previous = ReadAll(path);
    ASSERT_FALSE(previous.isEmpty());

    auto bigger = MakeRichWork(QString());
    auto long_pattern = std::make_shared<SingPattern>(0, 200000);
    // The value changes at each of the 200000 points, so the saved pitch line is far larger than
    // the 4096 spare bytes allowed below.
    for (int i = 0; i < 200000; ++i) long_pattern->GetCurve(0)[i] = 60.0f + static_cast<float>(i % 7);
    std::dynamic_pointer_cast<PatternTrack>(bigger->GetTrack(1))->AddPattern(long_pattern);

    // Starts as true, so the check further down passes only if the save itself reported failure.
    bool saved = true;
    {
        // The limit leaves room for a file as big as the old one plus 4096 bytes, so the save gets
        // under way before it fails. The limit ends with this block, before the file is read and
        // saved again.
        ScopedFileSizeLimit limit(static_cast<rlim_t>(previous.size()) + 4096);
        ASSERT_TRUE(limit.active());
        saved = ProjectFileManager::SaveProject(bigger, path);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadAll(path), previous);
    // The folder may hold nothing but the old file. Hidden files are listed too, so a temporary
    // file left by the failed save would show up.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.zrlp3")});

    // Without the limit the same save goes through and replaces the file.
    ASSERT_TRUE(ProjectFileManager::SaveProject(bigger, path));
    // Shows that the failure above came from the limit and not from the work being saved.
    EXPECT_NE(ReadAll(path), previous);
}

}  // namespace
}  // namespace zerlin
