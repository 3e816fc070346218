// Every kind of command, done, undone and redone: at each step the live model saves to what a
// fresh load of that file holds, the engine plays what it would play after a fresh load of it,
// and every pattern that a fresh load would sing differently waits in the singing queue.
#include <gtest/gtest.h>

#include <google/protobuf/util/message_differencer.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUndoCommand>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/engine/content_ids.h"
#include "ai/engine/fragment_feature.h"
#include "ai/engine/quantified_score.h"
#include "ai/engine/score_util.h"
#include "ai/engine/split_util.h"
#include "audio/nodes/gain_node.h"
#include "audio/support/wav_bytes.h"
#include "audio/nodes/panorama_node.h"
#include "audio/nodes/preset_reverb_node.h"
#include "edit/command/master_volume_changed_command.h"
#include "edit/command/note_changed_command.h"
#include "edit/command/note_consonant_command.h"
#include "edit/command/note_geometry_command.h"
#include "edit/command/note_lyric_command.h"
#include "edit/command/note_sp_command.h"
#include "edit/command/note_tone_command.h"
#include "edit/command/params/curve_edit_command.h"
#include "edit/command/params/curve_move_command.h"
#include "edit/command/params/rap_ctrl_command.h"
#include "edit/command/params/segment_command.h"
#include "edit/command/params/vibrato_edit_command.h"
#include "edit/command/pattern_changed_command.h"
#include "edit/command/pattern_geometry_command.h"
#include "edit/command/pattern_mute_command.h"
#include "edit/command/pattern_name_command.h"
#include "edit/command/pattern_span_command.h"
#include "edit/command/pattern_tone_command.h"
#include "edit/command/piano_cell_command.h"
#include "edit/command/song_beat_edit_command.h"
#include "edit/command/song_mark_edit_command.h"
#include "edit/command/song_tempo_edit_command.h"
#include "edit/command/song_tone_edit_command.h"
#include "edit/command/track_changed_command.h"
#include "edit/command/track_color_command.h"
#include "edit/command/track_index_command.h"
#include "edit/command/track_name_command.h"
#include "edit/command/track_pan_command.h"
#include "edit/command/track_reverb_command.h"
#include "edit/command/track_singer_command.h"
#include "edit/command/track_solo_mute_command.h"
#include "edit/command/track_volume_command.h"
#include "models/rendering/singing_queue.h"
#include "view/piano/pitch/vibrato_layer.h"
#include "view/undo/undo_fixture.h"
#include "works/bean/curve_container.h"
#include "works/bean/pattern_track.h"
#include "works/bean/vibrato.h"
#include "works/project/project_file_manager.h"
#include "zerlin_model.pb.h"

namespace zerlin::test {
namespace {

using google::protobuf::util::MessageDifferencer;

// What the engine holds of a work: per track in work order its mix, per singing pattern its
// place in seconds (as samples) and its volume curve; and the master gain.
struct EngineState {
    // Kept as text so that a mismatch can be read directly. Numbers pass through std::to_string
    // with six decimals, so smaller differences do not count.
    std::vector<std::string> lines;
    bool operator==(const EngineState& other) const { return lines == other.lines; }
};

// GoogleTest finds this overload by the argument's namespace and uses it when a comparison fails,
// printing one line per entry instead of raw bytes.
void PrintTo(const EngineState& state, std::ostream* out) {
    for (const std::string& line : state.lines) {
        *out << "\n  " << line;
    }
}

// Holds the work of the fixture, extended with a rap track, and the comparisons behind each step.
// Check saves the live work, loads the result as a second work, and compares the two as messages,
// as engine contents and as sung fragments. The last comparison is against sung_before, which
// carries the state of the previous step, so checks must run in the order of the edits.
class UndoRoundTripTest : public UndoFixture {
protected:
    void SetUp() override {
        UndoFixture::SetUp();
        // A clip whose audio is gone does not load: this one has its file.
        ASSERT_TRUE(files.isValid());
        const QString wav = files.filePath(QStringLiteral("clip.wav"));
        // One second of a constant 0.1: 8000 samples at 8000 Hz on one channel.
        const auto bytes = audio::test::MakeWav(std::vector<float>(8000, 0.1f), 8000, 1, audio::test::WavSamples::int16);
        QFile file(wav);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        file.close();
        audio_pattern->set_audio_file_path(wav);
        // Every pattern has a name of its own: patterns of two loads are matched by it.
        for (const auto& note : Notes(pattern_a)) {
            note->SetPronunciation(QStringLiteral("la"));
        }
        auto note = std::make_shared<Note>(0, 960, 64);
        note->set_lyric(QStringLiteral("你"));
        note->SetPronunciation(QStringLiteral("ni"));
        pattern_b->AddNote(note);
        rap_track = std::make_shared<SingTrack>(QStringLiteral("#8E9CB6"), QStringLiteral("singer-b"));
        rap_track->set_name(QStringLiteral("rap"));
        rap_track->set_is_rap_track(true);
        work->AddTrack(rap_track);
        rap = std::make_shared<SingPattern>(QStringLiteral("R"), 1920, 1920, 0, 1920);
        rap->set_rap_type(1);
        auto spoken = std::make_shared<Note>(0, 480, 60);
        spoken->set_lyric(QStringLiteral("好"));
        spoken->SetPronunciation(QStringLiteral("hao"));
        rap->AddNote(spoken);
        rap_track->AddPattern(rap);
        for (const auto& pattern : {pattern_a, pattern_b, rap}) {
            work->CheckPatternNotes(pattern);
        }
        // The tracks join the engine before solo, mute and master volume are applied.
        // FreshEngineOf takes the same three steps in the same order, so both sides are built
        // alike.
        RegisterWithEngine();
        AudioBridge::GetInstance()->ModifySoloOrMute();
        AudioBridge::GetInstance()->ModifyMasterVolume();
    }

    // Returns a list of its own that shares the notes, so it stays valid if the pattern's note
    // list changes.
    static QList<std::shared_ptr<Note>> Notes(const std::shared_ptr<SingPattern>& pattern) {
        QList<std::shared_ptr<Note>> notes;
        for (int i = 0; i < pattern->GetNoteCount(); ++i) {
            notes.append(pattern->GetNote(i));
        }
        return notes;
    }

    static proto::AppModel Save(const std::shared_ptr<Work>& of) {
        // Converts in memory and writes no file, so a save can be taken at any step without
        // touching the disk.
        proto::AppModel model;
        ProjectFileManager::WorkToModel(of, "", &model);
        return model;
    }
    /// As opened from a file in the test's folder (audio clips are read only for a file).
    std::shared_ptr<Work> Load(const proto::AppModel& model) const {
        // The path gives the loader a folder to work from, while the content comes from the
        // message.
        ProjectFileManager manager;
        WorksParseError error(WorksParseError::kNoError);
        auto loaded = manager.ModelToWork(model, &error, files.filePath(QStringLiteral("work.zrlp3")));
        // GoogleTest's fatal checks need a function returning void, so a failed load is only noted
        // here and Check stops on the null result.
        EXPECT_NE(loaded, nullptr);
        return loaded;
    }
    static std::string Differences(const proto::AppModel& a, const proto::AppModel& b) {
        // An empty result means equal, so callers compare with "" and a failure prints the
        // differing fields. The report has to be attached before Compare, which fills it.
        std::string report;
        MessageDifferencer differencer;
        differencer.ReportDifferencesToString(&report);
        return differencer.Compare(a, b) ? std::string() : report;
    }

    // ---- The engine

    EngineState EngineOf(const Work& of) {
        // Nodes are looked up by the engine ids stored in the given work, which lets one function
        // describe both the live and a loaded work. The ids stay out of the text because the two
        // works have nodes of their own.
        EngineState state;
        for (int t = 0; t < of.GetTrackCount(); ++t) {
            const auto track = of.GetTrack(t);
            std::string line = "track " + std::to_string(t) + " " + track->name().toStdString();
            if (auto* panorama = Panorama(*track)) {
                line += " gain " + std::to_string(panorama->getGain()) + " left " +
                        std::to_string(panorama->getLeftGain()) + " right " + std::to_string(panorama->getRightGain()) +
                        (panorama->isMuted() ? " muted" : "");
            } else {
                // A missing node becomes part of the text, so it shows up as a difference instead
                // of ending the test early.
                line += " without panorama";
            }
            if (auto* reverb = ReverbAfter(track->engine_track_id())) {
                line += " reverb " + std::to_string(reverb->getWetRatio()) + (reverb->isEnabled() ? " on" : " off");
            }
            state.lines.push_back(line);
            // A track that holds no patterns gives null here, and the loop condition then skips
            // it.
            const auto* patterns = dynamic_cast<const PatternTrack*>(track.get());
            for (int p = 0; patterns != nullptr && p < patterns->GetPatternCount(); ++p) {
                // Only singing patterns get a line of their own, so the cast leaves audio clips
                // out.
                const auto sing = std::dynamic_pointer_cast<SingPattern>(patterns->GetPattern(p));
                if (!sing) {
                    continue;
                }
                const auto engine = EnginePattern(*sing);
                if (!engine) {
                    state.lines.push_back("  " + sing->name().toStdString() + " not in the engine");
                    continue;
                }
                // The gain it plays every 10 ms of its real range (unity past its curve), as runs.
                std::string curve;
                // Turns the range in samples into steps of 10 ms. A range of 88200 samples at
                // 44100 Hz gives 88200 * 100 / 44100 = 200 points.
                const auto n = static_cast<size_t>(std::lround(
                    (engine->getRealEnd() - engine->getRealStart()) * 100.0 / engine->getSampleRate()));
                // Equal neighbouring points are written once with their count. If 200 points of
                // 0.5 are followed by 100 points of 1.0, the text is "0.500000x200 1.000000x100".
                // The outer loop has no step of its own because i jumps to the start of the next
                // run.
                for (size_t i = 0; i < n;) {
                    size_t j = i;
                    while (j < n && engine->getVolumePoint(j) == engine->getVolumePoint(i)) {
                        ++j;
                    }
                    curve += std::to_string(engine->getVolumePoint(i)) + "x" + std::to_string(j - i) + " ";
                    i = j;
                }
                // Both ranges are written as start and end, so a pattern that moved and one that
                // changed its length give different lines.
                state.lines.push_back("  " + sing->name().toStdString() + " real " +
                                      std::to_string(engine->getRealStart()) + ".." +
                                      std::to_string(engine->getRealEnd()) + " play " +
                                      std::to_string(engine->getPlayStart()) + ".." +
                                      std::to_string(engine->getPlayEnd()) + " volume " + curve);
            }
        }
        // The master gain is found as the gain node that feeds the master node's first channel.
        if (auto* master = Before<audio::GainNode>(audio::sdk::getMasterNodeId())) {
            state.lines.push_back("master " + std::to_string(master->getGain()));
        }
        return state;
    }
    /// What the engine holds once `loaded` is opened in it: its tracks join the engine for the
    /// look and leave again, the live work's own nodes untouched (the master is set back).
    EngineState FreshEngineOf(const std::shared_ptr<Work>& loaded) {
        // The solo and master calls below are given no work, so the loaded one has to be the
        // current work while they run.
        UserWorkCenter::GetInstance()->SetCurrentWork(2, loaded);
        AudioBridge* bridge = AudioBridge::GetInstance();
        for (int i = 0; i < loaded->GetTrackCount(); ++i) {
            bridge->AddTrack(loaded->GetTrack(i), false);
        }
        bridge->ModifySoloOrMute();
        bridge->ModifyMasterVolume();
        // Must be read before the tracks leave. The result is plain text, so it stays valid after
        // their nodes are gone.
        EngineState state = EngineOf(*loaded);
        for (int i = 0; i < loaded->GetTrackCount(); ++i) {
            bridge->RemoveTrack(loaded->GetTrack(i));
        }
        // The live work becomes current again before the master volume is applied. Both works
        // share the one master gain, which would otherwise keep the loaded work's value.
        UserWorkCenter::GetInstance()->SetCurrentWork(1, work);
        bridge->ModifyMasterVolume();
        return state;
    }
    // Returns the first reverb node fed directly by the given node, or null. Looking at channel 0
    // alone considers a stereo link once instead of once per channel.
    audio::PresetReverbNode* ReverbAfter(int id) {
        for (const auto& c : context->getGraph().getConnections()) {
            if (c.source.nodeID.uid == static_cast<juce::uint32>(id) && c.source.channelIndex == 0) {
                auto* node = context->getGraph().getNodeForId(c.destination.nodeID);
                if (auto* reverb = node != nullptr ? dynamic_cast<audio::PresetReverbNode*>(node->getProcessor())
                                                   : nullptr) {
                    return reverb;
                }
            }
        }
        return nullptr;
    }
    // The same search against the signal flow: returns the first node of type T that feeds channel
    // 0 of the given node, or null when there is none.
    template <typename T>
    T* Before(int id) {
        for (const auto& c : context->getGraph().getConnections()) {
            if (c.destination.nodeID.uid == static_cast<juce::uint32>(id) && c.destination.channelIndex == 0) {
                auto* node = context->getGraph().getNodeForId(c.source.nodeID);
                if (auto* found = node != nullptr ? dynamic_cast<T*>(node->getProcessor()) : nullptr) {
                    return found;
                }
            }
        }
        return nullptr;
    }

    // ---- What is sung

    /// Per pattern name: its singer and each fragment's place and content id, as the rendering
    /// pipeline splits it.
    static std::map<QString, std::string> SungBy(const std::shared_ptr<Work>& of) {
        // Keyed by name because the patterns of two loads are different objects. Two patterns with
        // one name would overwrite each other here.
        std::map<QString, std::string> sung;
        for (int t = 0; t < of->GetTrackCount(); ++t) {
            // An audio track gives null, and the loop condition then passes over it.
            const auto track = std::dynamic_pointer_cast<SingTrack>(of->GetTrack(t));
            for (int p = 0; track && p < track->GetPatternCount(); ++p) {
                const auto pattern = std::dynamic_pointer_cast<SingPattern>(track->GetPattern(p));
                if (!pattern) {
                    continue;
                }
                // The singers open the text, so a new singer counts as a change even for a pattern
                // without fragments.
                std::string print = track->singer_id().toStdString() + "/" + pattern->singer_id().toStdString();
                const auto score = QuantifyScore(of, pattern);
                for (const auto& fragment : SplitFragments(score, QuantifiedScore::BuildFragments(score))) {
                    // The times are part of the text next to the content id, so a fragment that
                    // keeps its content but moves counts as sung differently.
                    print += " " + std::to_string(fragment->GetStartSeconds()) + "-" +
                             std::to_string(fragment->GetEndSeconds()) + ":" +
                             std::to_string(ComputeFragmentIds(*fragment, 44100));
                }
                sung[pattern->name()] = print;
            }
        }
        return sung;
    }
    // Finds the pattern in the live work, where the queue's entries belong. Null means that the
    // live work has no pattern of that name.
    std::shared_ptr<SingPattern> LivePattern(const QString& name) const {
        for (const auto& pattern : work->GetAllSingPatterns()) {
            if (pattern->name() == name) {
                return std::dynamic_pointer_cast<SingPattern>(pattern);
            }
        }
        return nullptr;
    }

    /// One step's checks; `expected` is the saved work the step must come back to (null: any).
    void Check(const char* step, const proto::AppModel* expected) {
        // Adds the step to each failure message below, next to the case name traced by the test.
        SCOPED_TRACE(step);
        const proto::AppModel saved = Save(work);
        if (expected != nullptr) {
            EXPECT_EQ(Differences(*expected, saved), "") << "the model is not where the step leads";
        }
        const auto loaded = Load(saved);
        // Ends this check only. The test body goes on with its next step, and sung_before keeps
        // its older state.
        ASSERT_NE(loaded, nullptr);

        // The loaded work is saved again and must give the same message, so a value that is lost
        // or altered on the way through the file form shows here.
        EXPECT_EQ(Differences(saved, Save(loaded)), "") << "the saved file does not hold the live model";
        EXPECT_EQ(EngineOf(*work), FreshEngineOf(loaded));
        // Taken from the loaded work, so the text depends on what was saved and not on anything
        // the live objects still remember.
        const auto sung = SungBy(loaded);
        for (const auto& [name, print] : sung) {
            const auto before = sung_before.find(name);
            // Asks for a waiting entry when the name is new or its text has changed. A pattern
            // that was removed is absent from the new map and is not asked about.
            if (before == sung_before.end() || before->second != print) {
                const auto live = LivePattern(name);
                ASSERT_NE(live, nullptr) << name.toStdString();
                EXPECT_TRUE(SingingQueue::GetInstance()->Waits(*live))
                    << name.toStdString() << " sings otherwise and does not wait";
            }
        }
        // The new state becomes the base for the next step, and the queue is emptied so that an
        // entry left from this step cannot satisfy the next one.
        sung_before = sung;
        SingingQueue::GetInstance()->Clear();
    }

    QTemporaryDir files;
    std::shared_ptr<SingTrack> rap_track;
    std::shared_ptr<SingPattern> rap;
    std::map<QString, std::string> sung_before;
};

TEST_F(UndoRoundTripTest, EveryCommandDoneUndoneAndRedoneAgreesWithAFreshLoad) {
    // Looked up at each call, because earlier cases add, remove and move notes before later ones
    // are built.
    const auto a0 = [this] { return pattern_a->GetNote(0); };
    const auto at_a = [this] { return SingPatternRef{sing_track, pattern_a}; };
    // Sets both values and hands back the same pointer, so the cases that change one number of a
    // note fit in one expression.
    const auto value_command = [](auto* command, int old_value, int new_value) {
        command->SetOldValue(old_value);
        command->SetNewValue(new_value);
        return command;
    };
    struct Case {
        const char* name;
        std::function<QUndoCommand*()> make;
    };
    // The order matters. Each command stays applied after its last check, so a case starts from
    // what the earlier ones left. The rap case, for example, has to come before the rap track is
    // removed. The lambdas read old values only when their turn comes.
    const std::vector<Case> cases = {
        {"note added",
         [&] { return new NoteChangedCommand(*CurrentDocument(), at_a(), std::make_shared<Note>(1440, 240, 62)); }},
        {"note removed",
         [&] {
             auto* c = new NoteChangedCommand(*CurrentDocument(), at_a(), pattern_a->GetNote(1));
             // The same command adds or removes. This flag makes it a removal, so its undo puts
             // the note back.
             c->SetDelete(true);
             return c;
         }},
        {"note moved",
         [&] {
             auto* c = new NoteGeometryCommand(*CurrentDocument(), at_a(), a0());
             c->SetOldGeometry(a0()->start_pos(), a0()->width_pos(), a0()->key_index());
             // The note now runs from 120 to 720 and stays clear of the notes behind it. Place,
             // length and key all change in one command.
             c->SetNewGeometry(120, 600, 63);
             return c;
         }},
        {"lyric",
         [&] {
             auto* c = new NoteLyricCommand(*CurrentDocument(), at_a(), a0());
             c->SetOldLyric(a0()->lyric(), a0()->pronouncing());
             c->SetNewLyric(QStringLiteral("好"), QStringLiteral("hao"));
             return c;
         }},
        {"syllable tone",
         [&] { return value_command(new NoteToneCommand(*CurrentDocument(), at_a(), a0()), a0()->tone(), 3); }},
        {"breath",
         [&] { return value_command(new NoteSpCommand(*CurrentDocument(), at_a(), a0()), a0()->user_sp_len(), 240); }},
        {"consonant",
         [&] {
             return value_command(new NoteConsonantCommand(*CurrentDocument(), at_a(), a0()),
                                  a0()->user_consonant_len(), 90);
         }},
        {"pitch curve",
         [&] {
             // The old values are cut from the same place and in the same number as the new ones,
             // 50 points from 100, so undo can write them back exactly. The third argument picks
             // the curve: 0 is pitch, 1 energy and 2 volume.
             return new CurveEditCommand(*CurrentDocument(), pattern_a, 100, 0, pattern_a->GetCurve(0).mid(100, 50),
                                         QList<float>(50, 61.5f));
         }},
        {"energy curve",
         [&] {
             return new CurveEditCommand(*CurrentDocument(), pattern_a, 100, 1, pattern_a->GetCurve(1).mid(100, 50),
                                         QList<float>(50, 0.7f));
         }},
        {"volume curve",
         [&] {
             // Starts at the pattern's beginning, so the change shows in the engine's volume text
             // as a run of 0.5.
             return new CurveEditCommand(*CurrentDocument(), pattern_a, 0, 2, pattern_a->GetCurve(2).mid(0, 400),
                                         QList<float>(400, 0.5f));
         }},
        {"curves moved with notes",
         [&] {
             // A plain parent command that groups its children: the stack runs them on redo and
             // reverts them on undo as a single step.
             auto* parent = new QUndoCommand(QStringLiteral("move"));
             CurveMoveCommand::Add(*CurrentDocument(), pattern_a, {{100, 150, 700, 50, 2}}, parent);
             return parent;
         }},
        {"curve segment pasted",
         [&] {
             // Fills 60 points of the pitch curve only. The segment it replaces is read from the
             // same place, 1200, with the same length.
             auto segment = std::make_shared<CurveContainer>(60);
             for (int i = 0; i < 60; ++i) {
                 segment->GetCurve(0)[i] = 58.0f;
             }
             return new SegmentCommand(*CurrentDocument(), pattern_a, pattern_a->curves()->GetSegment(1200, 60),
                                       segment, 1200);
         }},
        {"vibrato with its wave",
         [&] {
             // As the vibrato tool makes it: the files keep the wave, not the vibrato's values.
             auto after = std::make_shared<Vibrato>(0.2f, 0.9f, 5.5f, 0.8f, 0, 0.1f, 0.5f, 0.2f, 0.3f);
             // A scratch note with the live note's place and key. The new vibrato's wave can be
             // computed from it before the command has changed the live note.
             Note probe(a0()->start_pos(), a0()->width_pos(), a0()->key_index());
             probe.vibrato()->Assign(after);
             const int from = a0()->start_pos();
             QList<float> wave;
             // Includes the end point, so the wave has one point more than the note's width: a
             // note from 120 to 720 gives 601 points.
             for (int t = from; t <= from + a0()->width_pos(); ++t) {
                 const float pitch = VibratoWavePitch(*work, *pattern_a, probe, t, false);
                 // A negative result means no wave pitch at this point, and the curve keeps the
                 // value it has there.
                 wave.append(pitch >= 0 ? pitch : pattern_a->GetCurve(0)[t]);
             }
             // Both commands are created with the group as parent, which owns them. Redo runs them
             // in the order of creation, vibrato first and then curve, and undo goes backwards.
             auto* group = new QUndoCommand(QStringLiteral("编辑颤音"));
             new VibratoEditCommand(*CurrentDocument(), pattern_a, a0(), std::make_shared<Vibrato>(a0()->vibrato()),
                                    after, group);
             new CurveEditCommand(*CurrentDocument(), pattern_a, from, 0, pattern_a->GetCurve(0).mid(from, wave.size()),
                                  wave, group);
             return group;
         }},
        {"rap trend",
         [&] {
             // Both old pitches are read from the note itself, so undo returns to whatever the
             // note holds at this moment.
             const auto note = rap->GetNote(0);
             return new RapCtrlCommand(*CurrentDocument(), rap, note, note->left_pitch(), note->right_pitch(), 58.0f,
                                       63.0f);
         }},
        {"singing pattern moved",
         [&] {
             auto* c = new PatternGeometryCommand(*CurrentDocument(), pattern_b);
             c->SetOldGeometry(pattern_b->real_pos(), pattern_b->real_dur(), pattern_b->play_pos(), pattern_b->play_dur());
             // Only the real start changes, from 3840 to 4800. The length and both play values
             // repeat the old ones.
             c->SetNewGeometry(pattern_b->real_pos() + 960, pattern_b->real_dur(), pattern_b->play_pos(),
                               pattern_b->play_dur());
             return c;
         }},
        {"singing pattern span",
         [&] {
             // The range to cover ends at 2400, beyond the pattern's length of 1920, so the new
             // span has to differ from the old one.
             const auto old_span = PatternSpanCommand::SpanOf(*pattern_a);
             return new PatternSpanCommand(*CurrentDocument(), at_a(), old_span,
                                           PatternSpanCommand::Covering(old_span, 0, 2400), nullptr);
         }},
        {"pattern added",
         [&] {
             // Built with its note but not put in the track, since adding it is the command's
             // work.
             auto added = std::make_shared<SingPattern>(QStringLiteral("D"), 7680, 1920, 0, 1920);
             added->AddNote(std::make_shared<Note>(0, 480, 67));
             return new PatternChangedCommand(*CurrentDocument(), sing_track, added);
         }},
        {"pattern removed",
         [&] {
             auto* c = new PatternChangedCommand(*CurrentDocument(), sing_track, pattern_b);
             c->SetDelete(true);
             return c;
         }},
        {"pattern muted",
         [&] {
             auto* c = new PatternMuteCommand(*CurrentDocument(), pattern_a);
             c->SetOldMute(pattern_a->is_mute());
             // Negates the present value, so the command is a real change whatever state the
             // pattern is in.
             c->SetNewMute(!pattern_a->is_mute());
             return c;
         }},
        {"pattern renamed",
         [&] {
             auto* c = new PatternNameCommand(*CurrentDocument(), audio_pattern);
             c->old_name = audio_pattern->name();
             c->new_name = QStringLiteral("backing clip");
             return c;
         }},
        {"clip pitch",
         [&] {
             auto* c = new PatternToneCommand(*CurrentDocument(), audio_pattern);
             c->SetOldShift(audio_pattern->rising_falling_tone());
             c->SetNewShift(3);
             return c;
         }},
        {"singer",
         [&] {
             auto* c = new TrackSingerCommand(*CurrentDocument(), sing_track);
             c->old_singer_id = sing_track->singer_id();
             c->new_singer_id = QStringLiteral("singer-c");
             return c;
         }},
        {"track order",
         [&] {
             auto* c = new TrackIndexCommand(*CurrentDocument());
             // Three tracks exist at this point, so moving index 0 to 2 puts the singing track
             // last.
             c->SetOldIndex(0);
             c->SetNewIndex(2);
             return c;
         }},
        {"track added",
         [&] {
             auto track = std::make_shared<SingTrack>(QStringLiteral("#336699"), QStringLiteral("singer-d"));
             track->set_name(QStringLiteral("added"));
             auto inside = std::make_shared<SingPattern>(QStringLiteral("E"), 0, 1920, 0, 1920);
             inside->AddNote(std::make_shared<Note>(480, 480, 65));
             // The track arrives with a pattern inside, so the engine and the singing queue must
             // learn of the pattern through the track command alone.
             track->AddPattern(inside);
             auto* c = new TrackChangedCommand(*CurrentDocument(), track);
             // The present count is the index just past the last track, so the new one is
             // appended: 3 with three tracks.
             c->SetChange(false, work->GetTrackCount());
             return c;
         }},
        {"track removed",
         [&] {
             auto* c = new TrackChangedCommand(*CurrentDocument(), rap_track);
             // Looked up now because the order has changed: the rap track began at index 2 and
             // stands at 1 after the first track moved to the end.
             c->SetChange(true, work->GetTrackIndex(rap_track));
             return c;
         }},
        {"track name",
         [&] {
             auto* c = new TrackNameCommand(*CurrentDocument(), sing_track);
             c->old_name = sing_track->name();
             c->new_name = QStringLiteral("lead");
             return c;
         }},
        {"track colour",
         [&] {
             auto* c = new TrackColorCommand(*CurrentDocument(), sing_track);
             c->old_color = sing_track->color();
             c->new_color = QStringLiteral("#FF3A3A");
             return c;
         }},
        {"track volume",
         [&] {
             auto* c = new TrackVolumeCommand(*CurrentDocument(), sing_track);
             c->SetOldVolume(sing_track->volume());
             c->SetNewVolume(-6.0f);
             return c;
         }},
        {"track pan",
         [&] {
             auto* c = new TrackPanCommand(*CurrentDocument(), audio_track);
             c->SetOldPan(audio_track->pan());
             c->SetNewPan(4.0f);
             return c;
         }},
        {"track reverb",
         [&] {
             auto* c = new TrackReverbCommand(*CurrentDocument(), sing_track);
             c->SetOldReverb(sing_track->is_reverb_open(), sing_track->reverb_type(), sing_track->reverb_db());
             // Switches the reverb on and changes type and level together, so undo has three
             // values to bring back.
             c->SetNewReverb(true, 2, -9.0f);
             return c;
         }},
        {"track solo",
         [&] {
             auto* c = new TrackSoloMuteCommand(*CurrentDocument(), audio_track);
             c->SetOldState(audio_track->solo(), audio_track->mute());
             c->SetNewState(true, false);
             return c;
         }},
        {"master volume",
         [&] {
             auto* c = new MasterVolumeChangedCommand(*CurrentDocument());
             c->SetOldVolume(work->master().volume());
             c->SetNewVolume(-3.0f);
             return c;
         }},
        {"tempo",
         [&] {
             auto* c = new SongTempoEditCommand(*CurrentDocument());
             c->RecordTempos(true);
             // The work is edited here, between the two recordings, so the redo run by the push
             // meets a work that already holds the new tempo. Undo is the first step that has to
             // move it. The time signature, key and mark cases are built in the same way.
             work->ModifyTempo(0, 90.0f);
             c->RecordTempos(false);
             return c;
         }},
        {"time signature",
         [&] {
             auto* c = new SongBeatEditCommand(*CurrentDocument());
             c->RecordBeats(true);
             work->AddBeat(2, 3, 4);
             c->RecordBeats(false);
             return c;
         }},
        {"key",
         [&] {
             auto* c = new SongToneEditCommand(*CurrentDocument());
             c->RecordTones(true);
             // Cleared first so that the new list holds the one key D and none of the old entries.
             work->ClearTones();
             work->AddTone(0, QStringLiteral("D大调"));
             c->RecordTones(false);
             return c;
         }},
        {"mark",
         [&] {
             auto* c = new SongMarkEditCommand(*CurrentDocument());
             c->RecordMarks(true);
             work->AddMark(1920, QStringLiteral("verse"));
             c->RecordMarks(false);
             return c;
         }},
        {"piano grid",
         [&] {
             // Picks whichever of 8 and 32 the work does not have, so the command changes the
             // saved value.
             return new PianoCellCommand(*CurrentDocument(), work->piano_cells(), work->piano_cells() == 8 ? 32 : 8);
         }},
    };
    // The base is taken from a saved and loaded copy, as in Check, so the first case is compared
    // with a state made the same way. Entries queued during setup are dropped with it.
    sung_before = SungBy(Load(Save(work)));
    SingingQueue::GetInstance()->Clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be taken before the command is built, because some cases edit the work while
        // building theirs. Taken later, it would already hold the new value, and the undone step
        // would be compared with the wrong state.
        const proto::AppModel before = Save(work);
        Push(c.make());
        ASSERT_EQ(stack()->index(), stack()->count());
        const proto::AppModel done = Save(work);
        // Guards the round trip itself: a command that changes nothing would pass the undo and
        // redo comparisons without proving anything.
        EXPECT_NE(Differences(before, done), "") << "the command changed nothing that is saved";
        Check("done", nullptr);
        Undo();
        // Undo has to return to the saved state from before the command, and redo below to the one
        // saved right after the push. The command is left applied for the next case.
        Check("undone", &before);
        Redo();
        Check("redone", &done);
    }
}

}  // namespace
}  // namespace zerlin::test
