// The works centre against a scripted works database: opening by every type, first save and
// save-as, the auto-backup timers and restore, and the works list.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <climits>
#include <deque>
#include <thread>

#include "center/user_work_center.h"
#include "document/document.h"
#include "document/model_notice.h"
#include "fakes/fake_works_database.h"
#include "models/bus_test_support.h"
#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "models/user_work_info.h"
#include "util/app_paths.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"
#include "works/project/nrbf/legacy_project_writer.h"
#include "works/project/project_file_manager.h"

namespace zerlin {
namespace {

using testing::FakeWorksDatabase;
using OpenType = UserWorkCenter::WorkOpenType;

// Drives the works centre through its public calls and records its signals as short strings, so
// that a test can compare a whole outcome, order included, with a list. A fake database answers
// inserts with row ids chosen by the test, while project files are really written to and read from
// temporary folders. Opening, saving and database answers finish later, so tests clear the
// recorded events, make a call and then run the event loop until the outcome is there. The last
// test repeats the path from opening to listing with the real database provider.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A works list entry as the database would return it, last modified a day ago.
std::shared_ptr<UserWorkInfo> Row(int id, const QString& path) {
    auto row = std::make_shared<UserWorkInfo>();
    row->id = id;
    row->path = path;
    row->modify_time = QDateTime::currentDateTime().addDays(-1);
    return row;
}

// Gives each test a works centre, a fake database and folders of its own. Tests read events_ for
// what the centre announced and db_ for what it asked of the database.
class WorksCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        center_ = std::make_unique<UserWorkCenter>();
        // An hour, so that no automatic backup is due within a test. A test that wants backups
        // shortens it before opening a work.
        center_->set_backup_interval_ms(3600 * 1000);
        // Every signal of the centre, in the order it came.
        connect(&UserWorkCenter::SnOpenWorkSuccessByWorkCenter, [this](int id, std::shared_ptr<Work>, bool open) {
            events_.append(QStringLiteral("open %1%2").arg(id).arg(open ? " again" : ""));
        });
        connect(&UserWorkCenter::SnOpenWorkFailByWorkCenter,
                [this](QString path, QString reason) { events_.append("fail " + path + " | " + reason); });
        connect(&UserWorkCenter::SnAddNewWorkInfoByWorkCenter,
                [this](int id, std::shared_ptr<UserWorkInfo> info) { events_.append(QStringLiteral("added %1 ").arg(id) + info->path); });
        connect(&UserWorkCenter::SnSaveWork2FileSuccessByWorkCenter,
                [this](bool as) { events_.append(as ? "saved as" : "saved"); });
        connect(&UserWorkCenter::SnSaveWork2FileFailByWorkCenter, [this](QString path, QString reason, bool) {
            events_.append("save failed " + path + " | " + reason);
        });
        connect(&UserWorkCenter::SnRemoveWorkAutoBackupByWorkCenter,
                [this](int id, bool) { events_.append(QStringLiteral("close %1").arg(id)); });
    }
    // The centre goes first, while the event list its slots write to still exists. Left to the
    // members' own order, events_ would be destroyed before center_.
    void TearDown() override { center_.reset(); }

    template <typename Signal, typename Slot>
    void connect(Signal signal, Slot slot) {
        // The centre is also the context object, so the slots run in its thread and the
        // connections end with it.
        QObject::connect(center_.get(), signal, center_.get(), slot);
    }

    // Waits for `count` events in all; the events that came.
    QStringList WaitForEvents(qsizetype count) {
        // Waits for at least that many, and the full list is returned, so an extra event that has
        // already come makes the caller's comparison fail.
        EXPECT_TRUE(QTest::qWaitFor([&] { return events_.size() >= count; }, 10000)) << events_.join('\n').toStdString();
        return events_;
    }
    // Opens and waits for the outcome; the id of the opened work, or -1.
    int Open(OpenType type, int id, const QString& path) {
        // Cleared here and not afterwards, so a test can still look at the events of the open it
        // has just made.
        events_.clear();
        center_->OpenWork(type, id, path);
        const auto outcome = [this](const char* start) {
            return std::any_of(events_.cbegin(), events_.cend(), [start](const QString& e) { return e.startsWith(start); });
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome("open ") || outcome("fail "); }, 10000));
        // The centre is asked for the id because it can differ from the one passed in: a listed
        // file opens under its entry's id, and an unlisted one under its new row id.
        return outcome("open ") ? center_->GetCurrentWorkId() : -1;
    }
    /// A new work at that tempo, with one note of `note_ticks` at the start when asked.
    QString WriteProject(const QString& name, float bpm = 120.0f, int note_ticks = 0) {
        auto work = UserWorkCenter::CreateNewWork();
        work->ModifyTempo(0, bpm);
        if (note_ticks > 0) {
            // A new work starts with one singing track that holds one singing pattern, so both
            // index 0 lookups have something to find.
            const auto track = std::dynamic_pointer_cast<SingTrack>(work->GetTrack(0));
            std::dynamic_pointer_cast<SingPattern>(track->GetPattern(0))
                ->AddNote(std::make_shared<Note>(0, note_ticks, 60));
        }
        const QString path = dir_.filePath(name);
        // Written directly, past the centre, so the file is neither listed nor known to it.
        EXPECT_TRUE(ProjectFileManager::SaveProject(work, path));
        return path;
    }
    void LoadRows(QList<std::shared_ptr<UserWorkInfo>> rows) {
        db_.set_rows(std::move(rows));
        QSignalSpy loaded(center_.get(), &UserWorkCenter::SnLoadUserWorkInfosSuccessByWorkCenter);
        center_->LoadUserWorkInfos(true);
        // The rows arrive through the event loop. Tests that rely on list entries must not go on
        // before this signal.
        ASSERT_TRUE(loaded.wait(10000));
    }

    // Declared first and so destroyed last, after the centre and the fake database.
    testing::ScopedDataRoot root_;
    QTemporaryDir dir_;
    FakeWorksDatabase db_;
    std::unique_ptr<UserWorkCenter> center_;
    QStringList events_;
};

// The 32 drawn bits are read as a signed number and its absolute value is the id: 0xFFFFFFFF is -1
// and gives 1, 0x80000001 is -2147483647 and gives 2147483647. 0x80000000 is INT_MIN, which has no
// positive counterpart in an int, so it is thrown away and another number drawn.
TEST(WorksCenterIds, TemporaryIdsAreNonNegativeAndRedrawnForIntMin) {
    struct Case {
        std::deque<uint32_t> draws;
        int expected;
    };
    const Case cases[] = {
        {{5u}, 5},
        {{0xFFFFFFFFu}, 1},           // -1
        {{0x7FFFFFFFu}, INT_MAX},
        {{0x80000001u}, INT_MAX},     // INT_MIN + 1
        {{0x80000000u, 0x80000000u, 42u}, 42},
    };
    for (const Case& c : cases) {
        std::deque<uint32_t> draws = c.draws;
        int calls = 0;
        const int id = UserWorkCenter::TemporaryIdFrom([&] {
            ++calls;
            const uint32_t value = draws.front();
            draws.pop_front();
            return value;
        });
        EXPECT_EQ(id, c.expected);
        // Each listed draw was needed and none was taken beyond the one that gave the id.
        EXPECT_EQ(calls, static_cast<int>(c.draws.size()));
    }
}

TEST_F(WorksCenterTest, ANewWorkIsTheDefaultSongWithATemporaryIdAndNoPath) {
    EXPECT_EQ(center_->GetCurrentWork(), nullptr);
    // 1 is a new work, and so is every type not listed.
    for (const int type : {1, 9}) {
        const int id = Open(static_cast<OpenType>(type), -1, QString());
        ASSERT_GE(id, 0) << events_.join('\n').toStdString();
        const auto work = center_->GetCurrentWork();
        ASSERT_NE(work, nullptr);
        EXPECT_EQ(work->work_id(), id);
        EXPECT_TRUE(center_->IsWorkPathEmpty(id));
        // An unsaved work has no entry in the works list; it gets one with its first save.
        EXPECT_EQ(center_->GetWorkInfo(id), nullptr);
        ASSERT_EQ(work->GetTempoCount(), 1);
        EXPECT_FLOAT_EQ(work->GetTempo(0)->bpm(), 120.0f);
        ASSERT_EQ(work->GetToneCount(), 1);
        EXPECT_EQ(work->GetTone(0)->tone(), "-");
        ASSERT_EQ(work->GetBeatCount(), 1);
        EXPECT_EQ(work->GetBeat(0)->numerator(), 4);
        EXPECT_EQ(work->GetBeat(0)->denominator(), 4);
        // The 3104-tick note of the next test lasts four seconds at 97 BPM, which makes 480 ticks
        // a beat. So 115200 ticks are 240 beats, or two minutes at 120 BPM.
        EXPECT_EQ(work->duration(), 115200);
        EXPECT_EQ(work->loop_start(), 0);
        // 7680 ticks are 16 beats, four bars of 4/4.
        EXPECT_EQ(work->loop_end(), 7680);
        EXPECT_FLOAT_EQ(work->master().volume(), 1.0f);
        ASSERT_EQ(work->GetTrackCount(), 1);
        const auto track = std::dynamic_pointer_cast<SingTrack>(work->GetTrack(0));
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->singer_id(), "f532206c-47de-4103-9017-cbb91b3f9366");
        ASSERT_EQ(track->GetPatternCount(), 1);
        EXPECT_NE(std::dynamic_pointer_cast<SingPattern>(track->GetPattern(0)), nullptr);
        EXPECT_EQ(track->GetPattern(0)->real_pos(), 0);
        // 21120 ticks are 44 beats, eleven bars of 4/4.
        EXPECT_EQ(track->GetPattern(0)->real_dur(), 21120);
    }
    EXPECT_TRUE(db_.inserts().isEmpty());
}

TEST_F(WorksCenterTest, AnUnlistedFileOpensOnlyOnceTheDatabaseHasMadeItsEntry) {
    // One note of 3104 ticks: four seconds at 97 BPM.
    const QString path = WriteProject("x.zrlp3", 97.0f, 3104);
    // The ids the fake gives to the coming inserts. An empty list makes an insert fail, as other
    // tests here use it.
    db_.set_row_ids({41});
    // Holding the answer back keeps the centre between its request and the row id, the moment in
    // which nothing may have opened yet.
    db_.set_hold_answers(true);
    // The id 12 plays no part: a file is looked up by its path.
    center_->OpenWork(UserWorkCenter::kOpenProjectFile, 12, path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !db_.inserts().isEmpty(); }, 10000));
    // A short run of the event loop, to let an open signal that was sent too early show itself.
    QTest::qWait(20);
    EXPECT_TRUE(events_.isEmpty()) << events_.join('\n').toStdString();
    // There is no open work waiting for this row, hence -1. A first save sends the work's
    // temporary id instead.
    EXPECT_EQ(db_.inserts().at(0).temporary_id, -1);
    EXPECT_EQ(db_.inserts().at(0).record.path, path);
    EXPECT_EQ(db_.inserts().at(0).record.id, -1);

    db_.ReleaseAnswers();
    // The work opens first and its entry is announced second.
    EXPECT_EQ(WaitForEvents(2), (QStringList{"open 41", "added 41 " + path}));
    EXPECT_EQ(center_->GetCurrentWorkId(), 41);
    EXPECT_FLOAT_EQ(center_->GetCurrentWork()->GetTempo(0)->bpm(), 97.0f);
    const auto info = center_->GetWorkInfo(41);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->path, path);
    // The song's length, to its last note; it used to be the new work's nominal two minutes.
    EXPECT_EQ(info->duration, 4);
    EXPECT_EQ(center_->GetWorkPath(41), path);
}

TEST_F(WorksCenterTest, OnlyALowerCaseLegacyEndingOpensAsAnUnsavedWork) {
    testing::LegacyProjectSpec spec;
    spec.tracks.append(testing::LegacyTrackSpec{});
    const QByteArray legacy = testing::WriteLegacyProject(spec);
    for (const QString name : {"old.zrlp", "OLD.ZRLP"}) {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The test is case-sensitive, so "old.zrlp" gets the legacy bytes and "OLD.ZRLP" gets a
        // current project under an old-looking name.
        file.write(name.endsWith("zrlp") ? legacy : ReadAll(WriteProject("native.zrlp3")));
    }
    const int legacy_id = Open(UserWorkCenter::kOpenProjectFile, 5, dir_.filePath("old.zrlp"));
    ASSERT_GE(legacy_id, 0) << events_.join('\n').toStdString();
    // The legacy file is not taken as the work's own path, so the opened work counts as unsaved
    // and no row is asked for.
    EXPECT_TRUE(center_->IsWorkPathEmpty(legacy_id));
    EXPECT_TRUE(db_.inserts().isEmpty());

    db_.set_row_ids({8});
    // The upper-case ending is read as a current project file and is therefore listed like any
    // other.
    EXPECT_EQ(Open(UserWorkCenter::kOpenProjectFile, 5, dir_.filePath("OLD.ZRLP")), 8);
    ASSERT_EQ(db_.inserts().size(), 1);
    EXPECT_EQ(center_->GetWorkPath(8), dir_.filePath("OLD.ZRLP"));
}

TEST_F(WorksCenterTest, AListedFileOpensAsItsEntryAndAnOpenEntryIsNotReadAgain) {
    const QString path = WriteProject("listed.zrlp3");
    LoadRows({Row(7, path)});
    // The path matches entry 7, which wins over the 99 passed in.
    EXPECT_EQ(Open(UserWorkCenter::kOpenProjectFile, 99, path), 7);
    EXPECT_TRUE(db_.inserts().isEmpty());
    const auto first = center_->GetCurrentWork();

    ASSERT_TRUE(QFile::remove(path));  // an open entry reopens from memory
    events_.clear();
    center_->OpenWork(UserWorkCenter::kOpenListedWork, 7, QString());
    EXPECT_EQ(WaitForEvents(1), QStringList{"open 7 again"});
    // The same object, not a copy read again, so unsaved edits survive a reopen.
    EXPECT_EQ(center_->GetCurrentWork(), first);
}

TEST_F(WorksCenterTest, FailedOpensReportTheirTextAndKeepTheCurrentWork) {
    const int current = Open(UserWorkCenter::kOpenNewWork, -1, QString());
    ASSERT_GE(current, 0);
    QFile garbage(dir_.filePath("garbage.zrlp3"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a project");
    garbage.close();
    LoadRows({Row(3, garbage.fileName())});
    const QString missing = dir_.filePath("missing.zrlp3");
    const QString backup = UserWorkCenter::GetAutoBackupPath(123);
    const QString fifo = dir_.filePath("pipe.zrlp3");
    // Opening a FIFO for reading blocks until someone writes to it, so the centre has to look at
    // the kind of file before it opens it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        OpenType type;
        int id;
        QString path;
        QString expected;
    };
    const Case cases[] = {
        {UserWorkCenter::kOpenListedWork, 77, "arg", "fail arg | 打开工程失败，请重试：arg"},
        {UserWorkCenter::kOpenListedWork, 3, "arg",
         "fail " + garbage.fileName() + " | 打开工程失败，不是作品文件：" + garbage.fileName()},
        {UserWorkCenter::kOpenProjectFile, -1, missing, "fail " + missing + " | 工程不存在：" + missing},
        {UserWorkCenter::kOpenTemplateWork, -1, garbage.fileName(),
         "fail " + garbage.fileName() + " | 打开模版工程失败，不是作品文件：" + garbage.fileName()},
        // A FIFO handed over as a project used to block the loading thread for good.
        {UserWorkCenter::kOpenProjectFile, -1, fifo, "fail " + fifo + " | 打开工程失败，不是普通文件：" + fifo},
        {UserWorkCenter::kOpenAutoBackup, 123, QString(), "fail " + backup + " | 恢复工程失败：" + backup},
    };
    // For a listed work the path comes from its entry: id 3 reports the garbage file and not
    // "arg". Id 77 has no entry, so the argument is all there is to report.
    for (const Case& c : cases) {
        EXPECT_EQ(Open(c.type, c.id, c.path), -1);
        // Exactly one event, so the failed open did not close the current work on its way.
        EXPECT_EQ(events_, QStringList{c.expected});
        EXPECT_EQ(center_->GetCurrentWorkId(), current);
        EXPECT_TRUE(center_->IsWorkOpen(current));
    }
}

// A file that is not a project (a MIDI file handed over by the shell) used to be listed before it
// was read, and stayed listed; the piano roll let go of its pattern before the outcome was known.
TEST_F(WorksCenterTest, AFileThatDoesNotOpenLeavesTheListAndThePianoRollAsTheyWere) {
    const QString song = WriteProject("song.zrlp3");
    LoadRows({Row(4, song)});
    ASSERT_EQ(Open(UserWorkCenter::kOpenListedWork, 4, QString()), 4);
    const auto work = center_->GetCurrentWork();
    // The piano roll lets go of the old work on this notice, while that work is still current.
    int switches = 0;
    // Declared after switches, so the connection ends before the counter it writes to is gone.
    QObject context;
    QObject::connect(center_->CurrentDocument(), &Document::Changed, &context,
                     [&switches, this, work](const ModelNotice& notice) {
                         if (notice.what == ModelNotice::What::kWorkLeaving) {
                             ++switches;
                             EXPECT_EQ(center_->GetCurrentWork(), work);
                         }
                     });

    QFile midi(dir_.filePath("tune.mid"));
    ASSERT_TRUE(midi.open(QIODevice::WriteOnly));
    // The length is given because the bytes contain zeros, at the first of which a plain C string
    // would end. A MIDI header chunk is 14 bytes: 4 for the tag, 4 for the length and 6 of data.
    midi.write(QByteArray("MThd\0\0\0\x06\0\x01\0\x01\x01\xe0", 14));
    midi.close();
    // A row id is ready, so the open fails because of the file's content and not for want of a
    // row.
    db_.set_row_ids({31});
    EXPECT_EQ(Open(UserWorkCenter::kOpenProjectFile, -1, midi.fileName()), -1);
    EXPECT_EQ(events_, QStringList{"fail " + midi.fileName() + " | 打开工程失败，不是作品文件：" + midi.fileName()});
    EXPECT_TRUE(db_.inserts().isEmpty());
    ASSERT_EQ(center_->work_infos().size(), 1);
    EXPECT_EQ(center_->work_infos().at(0)->id, 4);
    EXPECT_EQ(center_->GetCurrentWork(), work);
    EXPECT_EQ(switches, 0);

    // A project whose entry the database cannot make opens nothing and leaves no entry either.
    const QString other = WriteProject("other.zrlp3");
    db_.set_row_ids({});
    EXPECT_EQ(Open(UserWorkCenter::kOpenProjectFile, -1, other), -1);
    // The message of a failed insert carries an empty path.
    EXPECT_EQ(events_, QStringList{"fail  | 保存工程失败"});
    EXPECT_FALSE(center_->HasWorkInfoWithPath(other));
    EXPECT_EQ(center_->GetCurrentWork(), work);
    EXPECT_EQ(switches, 0);

    // An open that succeeds lets go of the pattern once, before the new work becomes current.
    db_.set_row_ids({32});
    // The same file as in the failed attempt, so that attempt left nothing behind that blocks a
    // later one.
    EXPECT_EQ(Open(UserWorkCenter::kOpenProjectFile, -1, other), 32);
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(center_->work_infos().size(), 2);
}

// Save-as onto another listed work's file used to make the open work that entry.
TEST_F(WorksCenterTest, SaveAsOntoAListedFileKeepsBothEntries) {
    const QString mine = WriteProject("mine.zrlp3");
    const QString theirs = WriteProject("theirs.zrlp3");
    LoadRows({Row(7, mine), Row(8, theirs)});
    ASSERT_EQ(Open(UserWorkCenter::kOpenListedWork, 7, QString()), 7);
    const auto work = center_->GetCurrentWork();
    events_.clear();
    // The target is the file of entry 8. The copy is written there, but the open work keeps its
    // own id and path.
    center_->SaveWork2File(7, theirs, true);
    EXPECT_EQ(WaitForEvents(1), QStringList{"saved as"});
    EXPECT_EQ(center_->GetCurrentWorkId(), 7);
    EXPECT_EQ(work->work_id(), 7);
    EXPECT_EQ(center_->GetWorkPath(7), mine);
    EXPECT_FALSE(center_->IsWorkOpen(8));
    ASSERT_EQ(center_->work_infos().size(), 2);
    EXPECT_EQ(center_->GetWorkInfo(7)->path, mine);
    EXPECT_EQ(center_->GetWorkInfo(8)->path, theirs);
    EXPECT_TRUE(db_.inserts().isEmpty());
}

TEST_F(WorksCenterTest, TheFirstSaveMovesTheWorkAndItsTimerToTheRowId) {
    const int temporary = Open(UserWorkCenter::kOpenNewWork, -1, QString());
    // The timer is kept under the temporary id at first and has to move along when the id changes.
    ASSERT_TRUE(center_->HasBackupTimer(temporary));
    const auto work = center_->GetCurrentWork();
    const QString path = dir_.filePath("song.zrlp3");
    db_.set_row_ids({55});
    events_.clear();
    center_->SaveWork2File(temporary, path, false);
    EXPECT_EQ(WaitForEvents(1), QStringList{"saved"});
    // The file is reported as saved before the database has answered, so the new id needs a wait
    // of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return center_->GetCurrentWorkId() == 55; }, 10000));

    EXPECT_EQ(events_, QStringList{"saved"});  // no open signal, no close
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(center_->GetCurrentWork(), work);
    EXPECT_EQ(work->work_id(), 55);
    // The work stores the path with the platform's separators, while the list entry keeps it as it
    // was given.
    EXPECT_EQ(work->project_file_path(), QDir::toNativeSeparators(path));
    EXPECT_FALSE(center_->IsWorkOpen(temporary));
    EXPECT_TRUE(center_->HasBackupTimer(55));
    EXPECT_FALSE(center_->HasBackupTimer(temporary));
    ASSERT_EQ(db_.inserts().size(), 1);
    // The temporary id travels with the insert, which ties the new row to the open work.
    EXPECT_EQ(db_.inserts().at(0).temporary_id, temporary);
    const auto info = center_->GetWorkInfo(55);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->path, path);
    ASSERT_FALSE(db_.updates().isEmpty());
    EXPECT_EQ(db_.updates().last().id, 55);

    // A second plain save updates the entry instead of inserting another.
    events_.clear();
    center_->SaveWork2File(55, path, false);
    EXPECT_EQ(WaitForEvents(1), QStringList{"saved"});
    EXPECT_EQ(db_.inserts().size(), 1);
    EXPECT_EQ(center_->work_infos().size(), 1);
}

// Two editors saving one file: the later save silently replaced what the other had written and
// both said they had saved. A plain save now asks when the file changed since it was read or
// written here.
TEST_F(WorksCenterTest, ASaveAsksBeforeReplacingWhatAnotherProgramWrote) {
    const QString path = WriteProject("shared.zrlp3");
    LoadRows({Row(7, path)});
    ASSERT_EQ(Open(UserWorkCenter::kOpenListedWork, 7, QString()), 7);
    connect(&UserWorkCenter::SnSaveWork2FileChangedOnDiskByWorkCenter,
            [this](int id, QString changed) { events_.append(QStringLiteral("changed %1 ").arg(id) + changed); });
    // Saves to the work's own path and returns the events. The last argument is the user's answer:
    // true replaces the file even if it changed on disk.
    const auto save = [this, &path](bool overwrite) {
        events_.clear();
        center_->SaveWork2File(7, path, false, overwrite);
        return WaitForEvents(1);
    };
    // This editor's own saves, one after another, never ask.
    EXPECT_EQ(save(false), QStringList{"saved"});
    EXPECT_EQ(save(false), QStringList{"saved"});

    // Another editor saves the file (a new file renamed over it, as saves are made).
    auto other = UserWorkCenter::CreateNewWork();
    other->ModifyTempo(0, 90.0f);
    // Goes past the centre, so to the centre this is another program's write.
    ASSERT_TRUE(ProjectFileManager::SaveProject(other, path));
    const QByteArray theirs = ReadAll(path);
    EXPECT_EQ(save(false), QStringList{"changed 7 " + path});
    EXPECT_EQ(ReadAll(path), theirs) << "nothing written before the answer";

    // Told to replace it: written, and from then on it is this editor's file again.
    EXPECT_EQ(save(true), QStringList{"saved"});
    EXPECT_NE(ReadAll(path), theirs);
    // The forced save also renewed what the centre knows of the file. Otherwise this one would ask
    // again.
    EXPECT_EQ(save(false), QStringList{"saved"});

    // A program that writes into the file in place changes it as well.
    QFile in_place(path);
    // Appending keeps the same file and changes its content, unlike the replacement above, so a
    // check for a new file alone would miss it.
    ASSERT_TRUE(in_place.open(QIODevice::Append));
    in_place.write("x");
    in_place.close();
    EXPECT_EQ(save(false), QStringList{"changed 7 " + path});

    // A save-as writes its copy whatever the work's own file holds.
    events_.clear();
    center_->SaveWork2File(7, dir_.filePath("copy.zrlp3"), true);
    EXPECT_EQ(WaitForEvents(1), QStringList{"saved as"});
}

TEST_F(WorksCenterTest, SaveAsWritesTheCopyOnly) {
    const QString path = WriteProject("listed.zrlp3");
    LoadRows({Row(7, path)});
    ASSERT_EQ(Open(UserWorkCenter::kOpenListedWork, 7, QString()), 7);
    const QString copy = dir_.filePath("copy.zrlp3");
    // Opening may already have caused updates, so the comparison is with the number at this point.
    const auto updates = db_.updates().size();
    events_.clear();
    center_->SaveWork2File(7, copy, true);
    EXPECT_EQ(WaitForEvents(1), QStringList{"saved as"});
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(center_->GetWorkPath(7), path);
    ASSERT_EQ(center_->work_infos().size(), 1);
    EXPECT_EQ(center_->work_infos().at(0)->path, path);
    EXPECT_TRUE(db_.inserts().isEmpty());
    EXPECT_EQ(db_.updates().size(), updates);
}

// Three saves of one file asked at once: the first is big, so it is written slowest; the second
// still waits when the third comes and is dropped; the third, named by another spelling of the
// path, must be what the file holds, and every caller hears that its save went through.
TEST_F(WorksCenterTest, OverlappingSavesOfOneFileLeaveTheNewestContent) {
    const int id = Open(UserWorkCenter::kOpenNewWork, -1, QString());
    const auto work = center_->GetCurrentWork();
    auto track = std::dynamic_pointer_cast<SingTrack>(work->GetTrack(0));
    ASSERT_NE(track, nullptr);
    const QString path = dir_.filePath("race.zrlp3");
    const QString same_file = dir_.filePath("sub/../race.zrlp3");
    ASSERT_TRUE(QDir(dir_.path()).mkdir("sub"));
    // The order of overlapping saves depends on timing, so one lucky round would prove little.
    for (int trial = 0; trial < 20; ++trial) {
        // A long pattern with a filled curve, there to make the first file large and slow to
        // write.
        auto big = std::make_shared<SingPattern>(21120, 400000);
        big->GetCurve(0).fill(60.0f);
        track->AddPattern(big);
        work->ModifyTempo(0, 100.0f);
        events_.clear();
        center_->SaveWork2File(id, path, true);
        // The work is changed as soon as the call returns, while its save may still be waiting or
        // running.
        track->RemovePattern(big);
        work->ModifyTempo(0, 110.0f);
        center_->SaveWork2File(id, path, true);
        // From 120 to 139, a different tempo in each round, so a file left over from the round
        // before cannot pass.
        const float newest = 120.0f + trial;
        work->ModifyTempo(0, newest);
        center_->SaveWork2File(id, same_file, true);
        ASSERT_EQ(WaitForEvents(3), (QStringList{"saved as", "saved as", "saved as"})) << "trial " << trial;

        WorksParseError error(0);
        const auto saved = ProjectFileManager().OpenProject(path, &error);
        ASSERT_NE(saved, nullptr) << "trial " << trial;
        EXPECT_FLOAT_EQ(saved->GetTempo(0)->bpm(), newest) << "trial " << trial;
        // The default pattern alone. Two would mean that the content of the first save ended up in
        // the file.
        EXPECT_EQ(saved->GetAllSingPatterns().size(), 1) << "trial " << trial;
    }
    // Hidden files are listed too, so a temporary file left by a save would show up here.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"race.zrlp3"});
}

// Quitting while a work is being opened: the load stops at its next step rather than running to
// the end while the quit waits for it. The load is held at its first step until the quit began.
TEST_F(WorksCenterTest, QuittingDuringAnOpenStopsTheLoadAtItsNextStep) {
    auto work = UserWorkCenter::CreateNewWork();
    auto track = std::dynamic_pointer_cast<SingTrack>(work->GetTrack(0));
    // 49 patterns on top of the default one, so the load has many steps left when it is stopped.
    for (int i = 1; i < 50; ++i) {
        track->AddPattern(std::make_shared<SingPattern>(i * 21120, 21120));
    }
    const QString path = dir_.filePath("long.zrlp3");
    ASSERT_TRUE(ProjectFileManager::SaveProject(work, path));

    std::atomic<int> steps{0};
    std::atomic<bool> quitting{false};
    // The observer runs on the loading thread. It spins there while this thread starts the quit,
    // so the cancel is certain to come before the second step.
    center_->set_load_step_observer([&] {
        if (++steps == 1) {
            while (!quitting) {
                std::this_thread::yield();
            }
        }
    });
    center_->OpenWork(UserWorkCenter::kOpenTemplateWork, -1, path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps > 0; }, 10000));
    // Cancelled before quitting is set. The other way round, the load could take further steps
    // before it heard of the cancel.
    center_->CancelLoads();
    quitting = true;
    center_.reset();  // waits for the centre's jobs

    // Safe to compare now, since the centre's jobs have ended. A load that ran on would have
    // counted more steps.
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(events_.isEmpty()) << events_.join('\n').toStdString();
}

TEST_F(WorksCenterTest, FailedSavesReportTheirText) {
    const int id = Open(UserWorkCenter::kOpenNewWork, -1, QString());
    const QString unwritable = dir_.filePath("no/such/folder/x.zrlp3");
    // A write-protected file used to be replaced without a word.
    const QString protected_file = WriteProject("protected.zrlp3");
    // The file can be read by its owner but not written. Its folder is writable, so a save that
    // renames a new file into place would succeed unless the permission is checked.
    ASSERT_TRUE(QFile::setPermissions(protected_file, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                          QFileDevice::ReadOther));
    const QByteArray protected_bytes = ReadAll(protected_file);
    struct Case {
        int id;
        QString path;
        QString expected;
    };
    // In order: an id that is not open, an empty path, a folder that does not exist and a
    // write-protected file.
    const Case cases[] = {
        {id + 1, dir_.filePath("a.zrlp3"), "save failed " + dir_.filePath("a.zrlp3") + " | 工程不存在或保存路径为空~"},
        {id, QString(), "save failed  | 工程不存在或保存路径为空~"},
        {id, unwritable, "save failed " + unwritable + " | 保存失败，请重试~"},
        {id, protected_file, "save failed " + protected_file + " | 文件为只读，未覆盖，请另存为~"},
    };
    for (const Case& c : cases) {
        events_.clear();
        center_->SaveWork2File(c.id, c.path, false);
        EXPECT_EQ(WaitForEvents(1), QStringList{c.expected});
        // A failed save must not leave its target behind as the work's path.
        EXPECT_TRUE(center_->IsWorkPathEmpty(id));
    }
    EXPECT_TRUE(db_.inserts().isEmpty());
    EXPECT_EQ(ReadAll(protected_file), protected_bytes);
}

// A full disk and a read-only file system need a file system of their own: a copy of this
// program runs SaveFailuresOnATinyFileSystem in a mount namespace of its own, on a small tmpfs.
TEST_F(WorksCenterTest, SavesOntoAFullDiskOrIntoAReadOnlyFolderSayWhy) {
    // The copy inherits this variable, which keeps it from starting a copy of its own.
    if (qEnvironmentVariableIsSet("ZERLIN_SAVE_FAILURE_CHILD")) {
        GTEST_SKIP() << "the copy runs the other half";
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZERLIN_SAVE_FAILURE_CHILD", "1");
    child.setProcessEnvironment(env);
    // The copy reports through printed markers, so both of its outputs are read as one text.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=WorksCenterTest.SaveFailuresOnATinyFileSystem", "--gtest_brief=1"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    if (output.contains("no mount namespace")) {
        GTEST_SKIP() << "this machine lets no process mount a file system of its own";
    }
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough, as a skipped test also ends with 0. The marker shows that
    // the checks ran to their end.
    EXPECT_TRUE(output.contains("saves checked")) << output.toStdString();
}

// Moves the calling thread into a mount namespace of its own and returns false where the system
// does not allow it. A process with the privilege needs one call; otherwise a user namespace made
// in the same step gives it the right to mount.
bool EnterMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) {
        // Without root: a user namespace of its own first, with this user as its root.
        const uid_t uid = ::geteuid();
        // Both ids are read before unshare, because in the new user namespace they have no mapping
        // until the files below are written.
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return false;
        }
        const auto write = [](const char* file, const QByteArray& text) {
            QFile out(QString::fromLatin1(file));
            return out.open(QIODevice::WriteOnly) && out.write(text) == text.size();
        };
        // An unprivileged process may write gid_map only after setgroups has been denied, so the
        // order matters. The map "0 1000 1" would make user 1000 outside appear as user 0 inside,
        // for that one id.
        if (!write("/proc/self/setgroups", "deny") || !write("/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(uid) + " 1") ||
            !write("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1")) {
            return false;
        }
    }
    // Nothing mounted here may reach the rest of the machine.
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

TEST_F(WorksCenterTest, SaveFailuresOnATinyFileSystem) {
    if (!qEnvironmentVariableIsSet("ZERLIN_SAVE_FAILURE_CHILD")) {
        GTEST_SKIP() << "runs in a copy of this program only";
    }
    const QString disk = dir_.filePath("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    // The namespace applies to this thread and to threads started from it later, so it is entered
    // before the first work is opened and saved.
    if (!EnterMountNamespace() ||
        ::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=256k,mode=0777") != 0) {
        // The parent looks for this text and skips its test. Returning without a failure keeps the
        // exit code at 0.
        std::printf("no mount namespace\n");
        return;
    }
    const int id = Open(UserWorkCenter::kOpenNewWork, -1, QString());
    const QString path = disk + "/song.zrlp3";
    // Saved as copies, so that no entry of the works list is made between the saves.
    events_.clear();
    center_->SaveWork2File(id, path, true);
    ASSERT_EQ(WaitForEvents(1), QStringList{"saved as"});
    const QByteArray saved = ReadAll(path);
    ASSERT_FALSE(saved.isEmpty());

    // Every block taken: the new copy of the file has no room.
    QFile filler(disk + "/filler");
    // Unbuffered, so a block that does not fit shows as a short write at once instead of being
    // held in memory.
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    events_.clear();
    center_->SaveWork2File(id, path, true);
    EXPECT_EQ(WaitForEvents(1), QStringList{"save failed " + path + " | 磁盘空间不足，保存失败~"});
    // The earlier content is untouched, because the new content goes to a separate copy that
    // replaces the file only when complete.
    EXPECT_EQ(ReadAll(path), saved);

    // Frees the space again, so that the next failure comes from the read-only mount. It has to be
    // done before the remount, after which nothing can be removed.
    ASSERT_TRUE(QFile::remove(disk + "/filler"));
    ASSERT_EQ(::mount(nullptr, QFile::encodeName(disk).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    events_.clear();
    center_->SaveWork2File(id, path, true);
    EXPECT_EQ(WaitForEvents(1), QStringList{"save failed " + path + " | 文件夹不可写入，请另存到其他位置~"});
    EXPECT_EQ(ReadAll(path), saved);
    // Reached unless an ASSERT ended the test. A failed EXPECT still gets here but makes the exit
    // code non-zero.
    std::printf("saves checked\n");
}

TEST_F(WorksCenterTest, AFailedInsertKeepsTheWorkUnderItsTemporaryId) {
    const int temporary = Open(UserWorkCenter::kOpenNewWork, -1, QString());
    const QString path = dir_.filePath("song.zrlp3");
    db_.set_row_ids({});
    events_.clear();
    center_->SaveWork2File(temporary, path, false);
    // The file is written before the row is asked for, so the save itself succeeds and the failure
    // of the insert follows.
    EXPECT_EQ(WaitForEvents(2), (QStringList{"saved", "fail  | 保存工程失败"}));
    EXPECT_EQ(center_->GetCurrentWorkId(), temporary);
    EXPECT_EQ(center_->GetWorkPath(temporary), path);
    ASSERT_EQ(center_->work_infos().size(), 1);
    // The entry stays in the list with -1 for its missing row id.
    EXPECT_EQ(center_->work_infos().at(0)->id, -1);

    // Saving again retries the same entry rather than listing the file twice.
    db_.set_row_ids({60});
    center_->SaveWork2File(temporary, path, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return center_->GetCurrentWorkId() == 60; }, 10000));
    ASSERT_EQ(center_->work_infos().size(), 1);
    // The waiting entry received the id, so the list did not grow.
    EXPECT_EQ(center_->work_infos().at(0)->id, 60);
}

TEST_F(WorksCenterTest, TheOpenWorkIsBackedUpAndASecondOpenStopsItsTimer) {
    // Set before the open, since the timer starts with the opened work.
    center_->set_backup_interval_ms(20);
    const int first = Open(UserWorkCenter::kOpenNewWork, -1, QString());
    const QString backup = QDir(AppPaths::AutoBackupDir()).filePath(QString::number(first) + ".zrlp3");
    EXPECT_EQ(UserWorkCenter::GetAutoBackupPath(first), backup);
    EXPECT_TRUE(backup.startsWith(root_.path() + "/auto_backup/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return UserWorkCenter::HasAutoBackup(first); }, 10000));
    WorksParseError error(0);
    EXPECT_NE(ProjectFileManager().OpenProject(backup, &error), nullptr);

    const int second = Open(UserWorkCenter::kOpenNewWork, -1, QString());
    // The old work is closed before the new one is announced.
    EXPECT_EQ(events_, (QStringList{QStringLiteral("close %1").arg(first), QStringLiteral("open %1").arg(second)}));
    EXPECT_FALSE(center_->HasBackupTimer(first));
    EXPECT_FALSE(center_->IsWorkOpen(first));
    EXPECT_TRUE(center_->HasBackupTimer(second));
    ASSERT_TRUE(QTest::qWaitFor([&] { return UserWorkCenter::HasAutoBackup(second); }, 10000));
    EXPECT_TRUE(UserWorkCenter::HasAutoBackup(first));  // backups are never deleted
}

TEST_F(WorksCenterTest, RestoreReplacesTheWorkFileOnlyWhenTheCopySucceeds) {
    const QString path = WriteProject("listed.zrlp3", 100.0f);
    const QByteArray original = ReadAll(path);
    // A backup for id 7 made by hand: the same default song at 150 BPM, where the saved file has
    // 100, so the two can be told apart.
    ASSERT_TRUE(ProjectFileManager::SaveProject(
        [] {
            auto work = UserWorkCenter::CreateNewWork();
            work->ModifyTempo(0, 150.0f);
            return work;
        }(),
        UserWorkCenter::GetAutoBackupPath(7)));
    LoadRows({Row(7, path)});

    // The copy cannot be made: the work file stays as it was.
    ASSERT_TRUE(QDir().mkpath(path + ".restoring/blocked"));
    const QString backup = UserWorkCenter::GetAutoBackupPath(7);
    EXPECT_EQ(Open(UserWorkCenter::kOpenAutoBackup, 7, QString()), -1);
    EXPECT_EQ(events_, QStringList{"fail " + backup + " | 恢复工程失败：" + backup});
    EXPECT_EQ(ReadAll(path), original);

    // Nothing is set aside either, as the work file is not touched until the copy exists.
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("listed.before-restore.zrlp3")));

    ASSERT_TRUE(QDir(path + ".restoring").removeRecursively());
    EXPECT_EQ(Open(UserWorkCenter::kOpenAutoBackup, 7, QString()), 7);
    EXPECT_EQ(ReadAll(path), ReadAll(backup));
    // The replaced file is kept beside it, so saved edits the backup lacks are not lost.
    EXPECT_EQ(ReadAll(dir_.filePath("listed.before-restore.zrlp3")), original);
    // By now the work file equals the backup. Restoring once more sets that file aside under the
    // next free name and leaves the first one kept, with the original content, alone.
    EXPECT_EQ(Open(UserWorkCenter::kOpenAutoBackup, 7, QString()), 7);
    EXPECT_EQ(ReadAll(dir_.filePath("listed.before-restore.zrlp3")), original);
    EXPECT_EQ(ReadAll(dir_.filePath("listed.before-restore-2.zrlp3")), ReadAll(backup));
    EXPECT_FLOAT_EQ(center_->GetCurrentWork()->GetTempo(0)->bpm(), 150.0f);
    EXPECT_EQ(center_->GetWorkPath(7), path);
    // The copy was moved into place, not left beside the file.
    EXPECT_FALSE(QFileInfo::exists(path + ".restoring"));

    // Without an entry the backup opens as an unsaved work under its id.
    ASSERT_TRUE(ProjectFileManager::SaveProject(UserWorkCenter::CreateNewWork(), UserWorkCenter::GetAutoBackupPath(900)));
    EXPECT_EQ(Open(UserWorkCenter::kOpenAutoBackup, 900, QString()), 900);
    EXPECT_TRUE(center_->IsWorkPathEmpty(900));
}

// A backup older than the saved file would bring back less than the file holds.
TEST_F(WorksCenterTest, ABackupIsWorthRestoringOnlyWhenNewerThanTheSavedFile) {
    const auto set_time = [](const QString& path, const QDateTime& time) {
        QFile file(path);
        // Opened for reading and writing, which does not cut the file short, since only its time
        // is to change.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    const QDateTime now = QDateTime::currentDateTime();
    struct Case {
        const char* what;
        int id;
        bool listed;
        bool file_exists;
        int backup_age_s;  // seconds the backup is older than the saved file (negative: newer)
        bool worth;
    };
    const Case cases[] = {
        {"backup older than the save", 11, true, true, 60, false},
        {"backup as old as the save", 12, true, true, 0, false},
        {"backup newer than the save", 13, true, true, -60, true},
        {"saved file gone", 14, true, false, 60, true},
        {"work never listed", 15, false, false, 60, true},
    };
    QList<std::shared_ptr<UserWorkInfo>> rows;
    for (const Case& c : cases) {
        const QString saved = dir_.filePath(QStringLiteral("w%1.zrlp3").arg(c.id));
        if (c.listed) {
            rows.append(Row(c.id, saved));
        }
        if (c.file_exists) {
            WriteProject(QStringLiteral("w%1.zrlp3").arg(c.id));
            // Saved files are dated 600 seconds back, so that a backup can be newer than they are
            // without lying in the future.
            set_time(saved, now.addSecs(-600));
        }
        ASSERT_TRUE(ProjectFileManager::SaveProject(UserWorkCenter::CreateNewWork(), UserWorkCenter::GetAutoBackupPath(c.id)));
        // An age of 60 puts the backup 660 seconds back, older than the file at 600; an age of -60
        // puts it 540 seconds back, newer. Equal times count as not newer.
        set_time(UserWorkCenter::GetAutoBackupPath(c.id), now.addSecs(-600 - c.backup_age_s));
    }
    // Checked on both sides of the load, as a caller needs to tell an empty list from one that has
    // not arrived.
    EXPECT_FALSE(center_->work_infos_loaded());
    LoadRows(rows);
    EXPECT_TRUE(center_->work_infos_loaded());
    for (const Case& c : cases) {
        // Without a saved file to compare with, be it gone or never listed, the backup is worth
        // restoring whatever its age.
        EXPECT_EQ(center_->IsAutoBackupNewer(c.id), c.worth) << c.what;
    }
    EXPECT_FALSE(center_->IsAutoBackupNewer(16)) << "no backup";
}

TEST_F(WorksCenterTest, TheWorksListAnswersFromItsCacheAndForwardsChanges) {
    LoadRows({Row(1, "/a.zrlp3"), Row(2, "/b.zrlp3"), Row(3, "/c.zrlp3")});
    EXPECT_EQ(db_.list_requests(), 1);
    QSignalSpy loaded(center_.get(), &UserWorkCenter::SnLoadUserWorkInfosSuccessByWorkCenter);
    center_->LoadUserWorkInfos(true);
    // No wait in between: the second request is answered from memory before the call returns, and
    // the database is not asked again.
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(db_.list_requests(), 1);
    EXPECT_TRUE(center_->HasWorkInfoWithPath("/b.zrlp3"));
    EXPECT_FALSE(center_->HasWorkInfoWithPath("/B.zrlp3"));

    center_->UpdateWorkInfoPath(2, "/d.zrlp3");
    // No entry has id 9, so nothing changes and nothing is sent; the single path update below is
    // the one for id 2.
    center_->UpdateWorkInfoPath(9, "/e.zrlp3");
    EXPECT_EQ(center_->GetWorkInfo(2)->path, "/d.zrlp3");
    ASSERT_EQ(db_.path_updates().size(), 1);
    EXPECT_EQ(db_.path_updates().at(0), std::make_pair(2, QString("/d.zrlp3")));

    center_->DeleteUserWorkInfos({3, 8, 1});
    ASSERT_EQ(center_->work_infos().size(), 1);
    EXPECT_EQ(center_->work_infos().at(0)->id, 2);
    ASSERT_EQ(db_.deletes().size(), 1);
    // The ids are passed on as given, including 8, which is not in the list.
    EXPECT_EQ(db_.deletes().at(0), (QList<int>{3, 8, 1}));
}

// The same route against the real database provider on its own thread.
TEST(WorksCenterDatabase, AnOpenedFileGetsARowThatTheNextStartLists) {
    testing::ScopedDataRoot root;
    QTemporaryDir dir;
    const QString path = dir.filePath("song.zrlp3");
    ASSERT_TRUE(ProjectFileManager::SaveProject(UserWorkCenter::CreateNewWork(), path));
    // The provider has to be listening for inserts before the centre sends one, or the row would
    // not be made.
    ASSERT_TRUE(testing::StartProvider(ModelProvider::kDatabaseProvider,
                                       SIGNAL(SnReqInsertWorkInfoByDB(int, std::shared_ptr<UserWorkInfo>))));
    // Kept outside the two blocks, as it is all that passes from the first centre to the second.
    int row_id = -1;
    {
        UserWorkCenter center;
        QSignalSpy added(&center, &UserWorkCenter::SnAddNewWorkInfoByWorkCenter);
        center.OpenWork(UserWorkCenter::kOpenProjectFile, -1, path);
        ASSERT_TRUE(added.wait(10000));
        row_id = added.at(0).at(0).toInt();
        EXPECT_GT(row_id, 0);
        EXPECT_EQ(center.GetCurrentWorkId(), row_id);
        EXPECT_EQ(center.GetWorkPath(row_id), path);
    }
    {
        // A new centre has no entries in memory, so what it lists must have come from the
        // database, as after a restart.
        UserWorkCenter center;
        QSignalSpy loaded(&center, &UserWorkCenter::SnLoadUserWorkInfosSuccessByWorkCenter);
        center.LoadUserWorkInfos(true);
        ASSERT_TRUE(loaded.wait(10000));
        ASSERT_NE(center.GetWorkInfo(row_id), nullptr);
        EXPECT_EQ(center.GetWorkInfo(row_id)->path, path);
    }
    // The providers are released before the bus they work on is destroyed.
    testing::ReleaseProviders();
    Singleton<ModelProvider>::DestroyInstance();
}

}  // namespace
}  // namespace zerlin
