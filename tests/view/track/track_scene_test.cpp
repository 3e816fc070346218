/*
 * Drives the track scene with hand-built drag events, view clicks and context menus, and checks
 * which requests reach the tracks and the services. Rows are the fixture's tracks from the top: 0
 * voice (singing), 1 backing (audio), 2 rap, then 3, the spare row that stands for a new track.
 * The fixture records each import request as a line of text in state->imports, so the dragged
 * files need not exist. A drop always follows a drag enter or move with the same mime data, and
 * the drop kind, tick and hint are read between the two.
 */
#include <QGraphicsSceneDragDropEvent>

#include <algorithm>
#include <QMenu>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "app/services/create_module_service.h"
#include "app/services/piano_module_service.h"
#include "view/track/item/base_pattern_item.h"
#include "view/track/track_fixture.h"
#include "view/widget/zl_toast.h"

namespace zerlin::test {
namespace {

// The drag event holds only a raw pointer to its mime data, so the QMimeData has to outlive the
// Drag call. sendEvent is synchronous, which is why a temporary from Files() is enough for a
// single enter, while an enter followed by a drop needs a named variable.
class TrackSceneTest : public TrackFixture {
protected:
    /// A drag of local files with the material properties a library drag carries.
    static std::unique_ptr<QMimeData> Files(const QStringList& names, const QString& type = QString(),
                                            const QString& title = QString(), float bpm = 0) {
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& name : names) {
            urls << QUrl::fromLocalFile(QStringLiteral("/tmp/") + name);
        }
        mime->setUrls(urls);
        // The three properties go together: without a type, a title or bpm passed in is dropped
        // and the drag looks like one of plain files.
        if (!type.isEmpty()) {
            mime->setProperty("type", type);
            mime->setProperty("title", title);
            mime->setProperty("bpm", bpm);
        }
        return mime;
    }
    /// Sends one hand-built drag event to the scene; true when the scene accepted it.
    bool Drag(QEvent::Type type, const QMimeData* mime, QPointF scene_pos) {
        QGraphicsSceneDragDropEvent event(type);
        event.setScenePos(scene_pos);
        event.setMimeData(mime);
        event.setPossibleActions(Qt::CopyAction);
        event.setProposedAction(Qt::CopyAction);
        // Qt events start out accepted. Ignoring this one first means that a true result can only
        // come from the scene accepting it.
        event.ignore();
        QApplication::sendEvent(scene(), &event);
        return event.isAccepted();
    }
    // Sends an enter rather than a move, so each call begins a drag afresh. The accepted flag is
    // discarded because callers judge by the hint or by the drop that follows.
    void DragOver(const QMimeData* mime, int tick, int row) {
        Drag(QEvent::GraphicsSceneDragEnter, mime, SceneAt(tick, row));
    }
};

TEST_F(TrackSceneTest, AudioDragShowsWhereItCanLandAndDropsOnlyThere) {
    // The upper-case extension checks that the file type is matched without regard to case.
    const auto wav = Files({QStringLiteral("X.WAV")});
    ASSERT_TRUE(Drag(QEvent::GraphicsSceneDragEnter, wav.get(), SceneAt(1000, 1)));
    EXPECT_EQ(scene()->drop_kind(), TrackScene::kDropAudio);
    EXPECT_EQ(scene()->drop_tick(), 960) << "snapped to the beat";
    // A row that refuses the file still gets a hint, one that says so. Row 9 lies far below the
    // spare row and has to behave like it, as a drop on a new track.
    const std::pair<int, QString> hints[] = {{1, QStringLiteral("导入音频")},
                                             {3, QStringLiteral("导入音频")},
                                             {0, QStringLiteral("该轨道不支持音频导入")},
                                             {9, QStringLiteral("导入音频")}};  // below the extra row
    for (const auto& [row, hint] : hints) {
        Drag(QEvent::GraphicsSceneDragMove, wav.get(), SceneAt(1000, row));
        EXPECT_EQ(scene()->DropHint(), hint) << "row " << row;
    }

    // The loop left the drag over row 9, so it is moved back to the singing track before the drop.
    // A refused drop must end the drag as well: kind and hint are reset although nothing was
    // imported.
    Drag(QEvent::GraphicsSceneDragMove, wav.get(), SceneAt(1000, 0));
    Drag(QEvent::GraphicsSceneDrop, wav.get(), SceneAt(1000, 0));
    EXPECT_TRUE(state->imports.isEmpty()) << "a singing track takes no audio";
    EXPECT_EQ(scene()->drop_kind(), TrackScene::kDropNone);
    EXPECT_TRUE(scene()->DropHint().isEmpty());

    DragOver(wav.get(), 1000, 1);
    Drag(QEvent::GraphicsSceneDrop, wav.get(), SceneAt(1000, 1));
    DragOver(wav.get(), 1000, 3);
    Drag(QEvent::GraphicsSceneDrop, wav.get(), SceneAt(1000, 3));
    // A line reads: kind, file, target track (a dash for a new one), tick, a flag, and then the
    // bpm for audio or the title for MIDI. The flag is 0 for plain files and 1 for the drags with
    // a type property further down. Tick 1000 becomes 960, which is 2 * 480.
    EXPECT_EQ(state->imports, (QStringList{QStringLiteral("audio X.WAV backing 960 0 0"),
                                           QStringLiteral("audio X.WAV - 960 0 0")}));
}

// Row 0 refuses audio but must take a project file, because opening a project has nothing to do
// with the row. The path leaves through the service's signal as a plain local path, and the import
// list stays empty.
TEST_F(TrackSceneTest, ProjectFileOpensFromAnyRowWithoutAHint) {
    QSignalSpy opened(CreateModuleService::GetInstance(), &CreateModuleService::SnOpenDropWorks);
    const auto project = Files({QStringLiteral("a.zrlp3")});
    ASSERT_TRUE(Drag(QEvent::GraphicsSceneDragEnter, project.get(), SceneAt(500, 0)));
    EXPECT_EQ(scene()->drop_kind(), TrackScene::kDropProject);
    EXPECT_TRUE(scene()->DropHint().isEmpty());
    Drag(QEvent::GraphicsSceneDrop, project.get(), SceneAt(500, 0));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().at(0).toString(), QStringLiteral("/tmp/a.zrlp3"));
    EXPECT_TRUE(state->imports.isEmpty());
}

// The type property decides how a library file is treated. A "flow" goes in as MIDI with its title
// and needs a rap track or a new one; a "beat" goes in as audio with its bpm.
TEST_F(TrackSceneTest, RhythmDragNeedsARapTrackAndLoopsStartAtTheSongStart) {
    const auto flow = Files({QStringLiteral("groove.mid")}, QStringLiteral("flow"), QStringLiteral("Groove"), 96);
    const std::pair<int, QString> hints[] = {{0, QStringLiteral("该轨道不支持节奏型导入")},
                                             {1, QStringLiteral("该轨道不支持节奏型导入")},
                                             {2, QStringLiteral("导入节奏型")},
                                             {3, QStringLiteral("导入节奏型")}};
    for (const auto& [row, hint] : hints) {
        DragOver(flow.get(), 1920, row);
        EXPECT_EQ(scene()->DropHint(), hint) << "row " << row;
    }
    // The same kind of file without the "flow" type follows the other rule: the ordinary singing
    // track in row 0, which refused the rhythm, accepts it.
    const auto midi = Files({QStringLiteral("tune.midi")});
    DragOver(midi.get(), 1920, 1);
    EXPECT_EQ(scene()->DropHint(), QStringLiteral("该轨道不支持midi导入"));
    DragOver(midi.get(), 1920, 0);
    EXPECT_EQ(scene()->DropHint(), QStringLiteral("导入midi"));

    DragOver(flow.get(), 1920, 0);
    Drag(QEvent::GraphicsSceneDrop, flow.get(), SceneAt(1920, 0));
    EXPECT_TRUE(state->imports.isEmpty()) << "a non-rap singing track refuses a rhythm";
    DragOver(flow.get(), 1920, 2);
    Drag(QEvent::GraphicsSceneDrop, flow.get(), SceneAt(1920, 2));

    const auto beat = Files({QStringLiteral("loop.ogg")}, QStringLiteral("beat"), QStringLiteral("Loop"), 96);
    // The drop is at 7680, yet the expected tick is 0: a beat loop ignores the horizontal
    // position, while the rhythm above keeps its 1920.
    DragOver(beat.get(), 7680, 3);
    Drag(QEvent::GraphicsSceneDrop, beat.get(), SceneAt(7680, 3));
    EXPECT_EQ(state->imports, (QStringList{QStringLiteral("midi groove.mid rap 1920 1 Groove"),
                                           QStringLiteral("audio loop.ogg - 0 1 96")}));
}

// The drag is accepted as a whole on enter, and the drop then tests each file against the row. A
// file the row cannot take is skipped without a message; only an address without a local path
// raises the toast, and the local files beside it are still imported. Requests keep the order of
// the URL list, which the first two cases check by swapping it.
TEST_F(TrackSceneTest, AMixedDropSendsEachFileToItsOwnImporterAndRefusesWhatIsNotLocal) {
    struct Case {
        const char* name;
        QList<QUrl> urls;
        int row;
        QStringList imports;
        bool toast;
    };
    const QUrl mid = QUrl::fromLocalFile(QStringLiteral("/tmp/a.mid"));
    const QUrl wav = QUrl::fromLocalFile(QStringLiteral("/tmp/b.wav"));
    const QUrl web = QUrl(QStringLiteral("http://127.0.0.1/c.wav"));
    const QUrl bare = QUrl(QStringLiteral("d.mid"));  // no scheme: no local path
    const Case cases[] = {
        {"new_track", {mid, wav}, 3, {QStringLiteral("midi a.mid - 1920 0 "), QStringLiteral("audio b.wav - 1920 0 0")}, false},
        {"audio_first", {wav, mid}, 3, {QStringLiteral("audio b.wav - 1920 0 0"), QStringLiteral("midi a.mid - 1920 0 ")}, false},
        {"singing_track_takes_the_midi_only", {mid, wav}, 0, {QStringLiteral("midi a.mid voice 1920 0 ")}, false},
        {"audio_track_takes_the_audio_only", {mid, wav}, 1, {QStringLiteral("audio b.wav backing 1920 0 0")}, false},
        {"web_and_bare_addresses", {web, mid, bare}, 3, {QStringLiteral("midi a.mid - 1920 0 ")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->imports.clear();
        // A fresh toast per case, otherwise the text of an earlier case could be read as this
        // one's.
        Singleton<ZLToast>::DestroyInstance();
        QMimeData mime;
        mime.setUrls(c.urls);
        ASSERT_TRUE(Drag(QEvent::GraphicsSceneDragEnter, &mime, SceneAt(1920, c.row)));
        Drag(QEvent::GraphicsSceneDrop, &mime, SceneAt(1920, c.row));
        EXPECT_EQ(state->imports, c.imports);
        EXPECT_EQ(ZLToast::GetInstance()->CurrentText(), c.toast ? QStringLiteral("只能导入本地文件") : QString());
    }
}

// Acceptance is all or nothing: b.exe makes the scene refuse the drag even though a.wav alone
// would be taken. Mime data without URLs is refused too, and no refusal may leave a drop kind
// behind.
TEST_F(TrackSceneTest, DragsOfUnknownFilesAreNotTaken) {
    EXPECT_FALSE(Drag(QEvent::GraphicsSceneDragEnter, Files({QStringLiteral("notes.pdf")}).get(), SceneAt(0, 0)));
    EXPECT_FALSE(Drag(QEvent::GraphicsSceneDragEnter,
                      Files({QStringLiteral("a.wav"), QStringLiteral("b.exe")}).get(), SceneAt(0, 0)));
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_FALSE(Drag(QEvent::GraphicsSceneDragEnter, &text, SceneAt(0, 0)));
    EXPECT_EQ(scene()->drop_kind(), TrackScene::kDropNone);
}

// An end equal to the duration does not pass it, so 19200 changes nothing. An end of 20000 does,
// and the new duration is counted from that end: 20000 + 3 * 1920 = 25760. The piano roll is told
// only when the duration really changed.
TEST_F(TrackSceneTest, WorkGrowsByThreeBarsOnlyWhenAnEndPassesIt) {
    const std::pair<int, int> cases[] = {{19200, 19200}, {19000, 19200}, {20000, 25760}};
    for (const auto& [end, duration] : cases) {
        work->set_duration(19200);
        QSignalSpy piano(PianoModuleService::GetInstance(), &PianoModuleService::ExpandWorksDurationWhenNeed);
        scene()->ExpandWorksDurationWhenNeed(end);
        EXPECT_EQ(work->duration(), duration) << end;
        EXPECT_EQ(piano.size(), duration != 19200 ? 1 : 0) << end;
    }
    // Relies on the growing case being last in the table, since each pass resets the duration to
    // 19200.
    EXPECT_DOUBLE_EQ(scene()->sceneRect().width(), 25760 * 0.1) << "the scene follows the work";
}

// Two selected patterns of one track must yield its index once. Selected items are raised to z
// value 1 and fall back to 0 when deselected.
TEST_F(TrackSceneTest, SelectedPatternsMarkTheirTracksOnceAndOnlySingingOnesOpen) {
    auto second = std::make_shared<SingPattern>(QStringLiteral("B"), 11520, 1920, 0, 1920);
    voice->AddPattern(second);
    state->SyncPatternToScene(voice, second, false);
    QSignalSpy switched(PianoModuleService::GetInstance(), &PianoModuleService::SwitchPattern);

    scene()->clearSelection();
    state->FindPatternItem(pattern_a)->setSelected(true);
    state->FindPatternItem(second)->setSelected(true);
    EXPECT_EQ(state->SelectedTracks(), QList<int>{0});
    EXPECT_EQ(state->FindPatternItem(second)->zValue(), 1);
    // Clearing and selecting may each send a signal, so only the last one is judged. Its second
    // argument is the pattern to open, null when the piano roll should show none.
    ASSERT_FALSE(switched.isEmpty());
    EXPECT_NE(switched.last().at(1).value<std::shared_ptr<SingPattern>>(), nullptr);

    scene()->clearSelection();
    state->FindPatternItem(clip)->setSelected(true);
    EXPECT_EQ(state->SelectedTracks(), QList<int>{1});
    EXPECT_EQ(state->FindPatternItem(pattern_a)->zValue(), 0);
    EXPECT_EQ(switched.last().at(1).value<std::shared_ptr<SingPattern>>(), nullptr) << "the piano roll empties";

    switched.clear();
    // With the sync off, the clip stays selected and pattern_a joins it: the track list still
    // follows to 0 and 1, but the piano roll hears nothing. The list is sorted because its order
    // is not part of the check.
    state->SetSelectionSyncEnabled(false);
    state->FindPatternItem(pattern_a)->setSelected(true);
    QList<int> tracks = state->SelectedTracks();
    std::sort(tracks.begin(), tracks.end());
    EXPECT_EQ(tracks, (QList<int>{0, 1}));
    EXPECT_TRUE(switched.isEmpty());
}

TEST_F(TrackSceneTest, SelectedTracksAreHighlightedAndTheSceneHasOneSpareRow) {
    EXPECT_DOUBLE_EQ(scene()->sceneRect().height(), (3 + 1) * 76.0);
    scene()->clearSelection();
    state->ClearSelectedTracks();
    state->AddSelectedTrack(2);
    emit state->SnSelectedTrackIndexChanged();
    // The rap row (no pattern) and the spare row below it, over the first two bars.
    const QRectF area(0, 2 * 76.0, 3840 * 0.1, 2 * 76.0);
    QImage image(area.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    scene()->render(&painter, QRectF(QPointF(0, 0), area.size()), area);
    painter.end();
    // Mean grey of a band 16 pixels high around the middle of a 76 pixel row, clear of the row
    // borders. Row 0 of the image is the rap track and row 1 the spare row, because the render
    // starts at scene row 2.
    auto brightness = [&image](int row) {
        qint64 sum = 0;
        for (int y = row * 76 + 30; y < row * 76 + 46; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                sum += qGray(image.pixel(x, y));
            }
        }
        return sum / (16 * image.width());
    };
    EXPECT_GT(brightness(0), brightness(1) + 5) << "the selected row is lighter than the spare row";
}

TEST_F(TrackSceneTest, RightClickOnEmptyRowsOffersWhatTheRowTakes) {
    struct Case {
        int row;
        QStringList actions;
    };
    const Case cases[] = {
        {0, {QStringLiteral("新建分片"), QStringLiteral("导入MIDI"), QString(), QStringLiteral("粘贴")}},
        {1, {QStringLiteral("导入音频"), QString(), QStringLiteral("粘贴")}},
        {3, {QStringLiteral("导入MIDI"), QStringLiteral("导入音频"), QString(), QStringLiteral("粘贴")}},
    };
    // Tracks on the clipboard cannot be pasted as patterns, so the paste action, last in every
    // menu here, must be disabled.
    ZLClipBoard::GetInstance()->SetContent(1, QList<std::shared_ptr<Track>>{voice});
    for (const Case& c : cases) {
        scene()->clearSelection();
        // At 0.1 pixels per tick, 12350 falls on the whole position 1235, so the exact tick can be
        // expected back. It is also no multiple of 480, so a snapped tick would show.
        const QPoint at = ViewAt(12350, c.row);
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
        // The menu has to open without blocking for the test to get here. It is then found as the
        // active popup and must be closed before the next row is clicked.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "row " << c.row;
        QStringList texts;
        for (QAction* action : menu->actions()) {
            texts << action->text();
        }
        EXPECT_EQ(texts, c.actions) << "row " << c.row;
        EXPECT_FALSE(menu->actions().last()->isEnabled()) << "the clipboard holds tracks";
        menu->actions().first()->trigger();
        menu->close();
    }
    EXPECT_EQ(state->imports, (QStringList{QStringLiteral("audio dialog backing 12350"),
                                           QStringLiteral("midi dialog - 12350")}))
        << "the menu's tick is not snapped";
    ASSERT_EQ(voice->GetPatternCount(), 2);
    EXPECT_EQ(voice->GetPattern(1)->real_pos(), 12350);
}

// A right click past the pattern used to close the piano roll's pattern, whatever the menu did next.
TEST_F(TrackSceneTest, RightClickOnEmptySpaceKeepsThePianoRollsPatternUntilTheMenuMakesOne) {
    scene()->clearSelection();
    state->FindPatternItem(pattern_a)->setSelected(true);
    // Created after pattern_a is selected, so the switch that opens it is not counted.
    QSignalSpy switched(PianoModuleService::GetInstance(), &PianoModuleService::SwitchPattern);
    // Both passes share one spy: the dismissed menu must add no signal and the creating one
    // exactly one, which the count of 1 after the loop confirms.
    for (const bool create : {false, true}) {
        SCOPED_TRACE(create ? "新建分片" : "dismissed");
        const QPoint at = ViewAt(12350, 0);
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "the selection is cleared for the menu";
        EXPECT_TRUE(scene()->selectedItems().isEmpty());
        EXPECT_TRUE(switched.isEmpty()) << "the piano roll keeps its pattern";
        if (create) {
            menu->actions().first()->trigger();
        }
        menu->close();
    }
    ASSERT_EQ(switched.size(), 1);
    EXPECT_EQ(switched.first().at(1).value<std::shared_ptr<SingPattern>>(), voice->GetPattern(1))
        << "the new pattern opens";
    // Clearing the selection for the menu must not leave the sync off, or later selections would
    // no longer reach the piano roll.
    EXPECT_TRUE(state->IsSelectionSyncEnabled());
}

// Unlike the context menu, a double click snaps, and it snaps down: 12350 lies between 12000 and
// 12480 and gives 12000, though 12480 is nearer. The spare row does nothing, so only the audio row
// adds an import request.
TEST_F(TrackSceneTest, DoubleClickOnEmptyRowsCreatesOrImportsAtTheSnappedTick) {
    scene()->clearSelection();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, ViewAt(12350, 1));
    scene()->clearSelection();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, ViewAt(12350, 3));
    EXPECT_EQ(state->imports, QStringList{QStringLiteral("audio dialog backing 12000")});
    scene()->clearSelection();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, ViewAt(12350, 2));
    ASSERT_EQ(rap->GetPatternCount(), 1);
    EXPECT_EQ(rap->GetPattern(0)->real_pos(), 12000);
}

}  // namespace
}  // namespace zerlin::test
