// The home page's works panel and its two lists, on the works centre with a scripted database
// and works on disk in a folder of the test's own.
#include "view/home/home_works_widget.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "center/user_work_center.h"
#include "fakes/fake_works_database.h"
#include "home_test_env.h"
#include "models/template_work_info.h"
#include "models/user_work_info.h"
#include "util/singleton.h"
#include "view/home/template_work_widget.h"
#include "view/home/user_work_widget.h"
#include "view/home/user_work_widget_presenter.h"
#include "view/widget/rename_line_edit.h"
#include "view/widget/zerlin_search.h"
#include "view/widget/zl_menu.h"
#include "view/widget/zl_toast.h"

namespace {

using zerlin::FormatDuration;
using zerlin::FormatModifyTime;
using zerlin::HomeWorksWidget;
using zerlin::ItemUserWorkListWidget;
using zerlin::ModelProvider;
using zerlin::TemplateWorkInfo;
using zerlin::UserWorkCenter;
using zerlin::UserWorkInfo;
using zerlin::UserWorkWidget;

// The fixed "now" of these tests. Work times are set relative to it and the panel gets it as its
// clock, so texts such as "1分钟前" do not depend on when the tests run.
const QDateTime kNow(QDate(2026, 5, 20), QTime(15, 0, 0));

TEST(WorkTimesTest, ModifyTimesAndDurationsRead) {
    // Units are cut down, not rounded: 90 seconds read as 1 minute and 2 hours 10 minutes as 2
    // hours. No difference and a time in the future both read "刚刚".
    const struct {
        QDateTime time;
        QString expected;
    } times[] = {
        {kNow.addSecs(-90), QStringLiteral("1分钟前")},
        {kNow.addSecs(-59), QStringLiteral("59秒前")},
        {kNow, QStringLiteral("刚刚")},
        {kNow.addSecs(30), QStringLiteral("刚刚")},  // a clock ahead of this one
        {kNow.addSecs(-(2 * 3600 + 10 * 60)), QStringLiteral("2小时前")},
        // Only a minute ago, but on the day before.
        {QDateTime(QDate(2026, 5, 19), QTime(23, 59)), QStringLiteral("05-19")},
    };
    for (const auto& c : times) {
        // The last row needs its own clock. At midnight, 23:59 is just 60 seconds back, yet the
        // date is shown, so the calendar day is decided before the minutes.
        const QDateTime now = c.expected == QStringLiteral("05-19") ? QDateTime(QDate(2026, 5, 20), QTime(0, 0)) : kNow;
        EXPECT_EQ(FormatModifyTime(c.time, now), c.expected) << c.time.toString().toStdString();
    }
    // Minutes do not roll over into hours: 3725 seconds are 62 minutes and 5 seconds.
    const std::pair<int, QString> durations[] = {
        {0, QStringLiteral("00:00")}, {65, QStringLiteral("01:05")}, {3725, QStringLiteral("62:05")}};
    for (const auto& [seconds, expected] : durations) {
        EXPECT_EQ(FormatDuration(seconds), expected);
    }
    // Three names at most are listed, and 等 is added only when there are more.
    EXPECT_EQ(zerlin::JoinSingers({"A", "B", "C", "D"}), QStringLiteral("A、B、C等"));
    EXPECT_EQ(zerlin::JoinSingers({"A", "B", "C"}), QStringLiteral("A、B、C"));
    EXPECT_EQ(zerlin::JoinSingers({}), QString());
}

// A test creates its works with Work, hands them to Show, and then drives the panel through the
// helpers below. The files are real, so renames and deletions are checked on disk as well as in
// the lists and the database.
class WorksPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The trash lives under the data home; keep it in the test's folder.
        saved_home_ = qgetenv("HOME");
        // Kept so that TearDown can put the values back for the tests that follow in this process.
        saved_data_home_ = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", dir_.filePath(QStringLiteral("home")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("home/.local/share")).toLocal8Bit());
        QDir().mkpath(dir_.filePath(QStringLiteral("home/.local/share")));
    }
    void TearDown() override {
        // The panel goes before the centre it works on. Destroying the centre makes the next test
        // start with a new one that loads that test's own rows.
        panel_.reset();
        zerlin::Singleton<UserWorkCenter>::DestroyInstance();
        qputenv("HOME", saved_home_);
        qputenv("XDG_DATA_HOME", saved_data_home_);
    }

    /// A work file "<name>.zrlp3" in a folder of its own name, or directly in `folder` when given.
    std::shared_ptr<UserWorkInfo> Work(int id, const QString& name, int minutes_ago, QString folder = {}) {
        // By default the folder carries the work's name, which makes it the work's own: a rename
        // then moves the folder along with the file. A folder of another name is left as it is.
        if (folder.isEmpty()) {
            folder = dir_.filePath(name);
        }
        QDir().mkpath(folder);
        // The record is shared, not copied: after a rename the tests find the new path in the very
        // pointer they passed to Show.
        auto row = std::make_shared<UserWorkInfo>();
        row->id = id;
        row->path = QDir(folder).filePath(name + QStringLiteral(".zrlp3"));
        QFile file(row->path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("work");
        row->duration = 65;
        // A larger minutes_ago makes an older work, which is listed further down.
        row->modify_time = kNow.addSecs(-60 * minutes_ago);
        row->singers = {QStringLiteral("A"), QStringLiteral("B")};
        return row;
    }

    void Show(QList<std::shared_ptr<UserWorkInfo>> rows, int templates = 0) {
        // Counted first, because the next line moves the rows away.
        const int count = int(rows.size());
        // The rows must be in place before InitView makes the panel ask for them.
        db_.set_rows(std::move(rows));
        panel_ = std::make_unique<HomeWorksWidget>(nullptr, [] { return kNow; });
        panel_->InitView();
        // Shown: the rename editor only takes its text while it is on screen.
        panel_->show();
        // The list is delivered through the event loop, so the test has to wait for the request
        // and then for the result.
        ASSERT_TRUE(QTest::qWaitFor([this] { return db_.list_requests() > 0; }, 5000));
        // The count reaches the button when the list has been shown.
        ASSERT_TRUE(QTest::qWaitFor([this] { return panel_->recent_button()->text() != QStringLiteral("最近使用"); }, 5000));
        ASSERT_EQ(Works()->list_widget()->count(), count);
        QList<std::shared_ptr<TemplateWorkInfo>> list;
        for (int i = 0; i < templates; ++i) {
            auto info = std::make_shared<TemplateWorkInfo>();
            // Folder and file differ on purpose, 示例1 and Demo1, to tell which name a row shows and
            // which one a search uses. The files are not created here.
            info->project_path = dir_.filePath(QStringLiteral("templates/示例%1/Demo%1.zrlp3").arg(i));
            info->singers = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
            list.append(info);
        }
        if (templates > 0) {
            // The test gives the resource provider's answer itself, so the templates are known
            // exactly. With a count of 0 nothing is emitted and the template list gets no answer.
            emit ModelProvider::GetInstance()->SnRepLoadTemplateWorksSuccessByResource(list);
        }
    }

    UserWorkWidget* Works() const { return panel_->user_works(); }
    ItemUserWorkListWidget* Row(int i) const { return Works()->RowAt(i); }
    QStringList Names() const {
        QStringList names;
        // Walks every entry, including those a search has hidden; the search test filters these
        // out itself.
        for (int i = 0; i < Works()->list_widget()->count(); ++i) {
            names.append(Row(i)->name_label()->text());
        }
        return names;
    }
    void Type(const QString& text) { panel_->search()->findChild<QLineEdit*>(QStringLiteral("search_line_"))->setText(text); }
    QString Toast() const { return zerlin::ZLToast::GetInstance()->CurrentText(); }
    void Rename(int row, const QString& name) {
        // The rename acts on the current row, so it is chosen first. The text is set once editing
        // has begun, and editingFinished is emitted by hand in place of Enter or a loss of focus.
        Works()->list_widget()->setCurrentRow(row);
        Works()->OnRenameWorkAction();
        zerlin::RenameLineEdit* edit = Row(row)->rename_edit();
        edit->setText(name);
        emit edit->editingFinished();
    }

    // Members are destroyed in reverse order, so the panel goes before the folder, the database
    // and the environment it relies on.
    zerlin::testing::HomeTestEnv env_;
    zerlin::testing::FakeWorksDatabase db_;
    QTemporaryDir dir_;
    QByteArray saved_home_;
    QByteArray saved_data_home_;
    std::unique_ptr<HomeWorksWidget> panel_;
};

TEST_F(WorksPanelTest, WorksShowNewestFirstAndTheButtonsCountBothLists) {
    // Before InitView the buttons carry no counts, and the template button has a different text
    // from the one it gets with its count.
    panel_ = std::make_unique<HomeWorksWidget>(nullptr, [] { return kNow; });
    EXPECT_EQ(panel_->recent_button()->text(), QStringLiteral("最近使用"));
    EXPECT_EQ(panel_->template_button()->text(), QStringLiteral("模版工程"));
    panel_.reset();

    // The rows are handed over in neither time order nor its reverse, so the expected 1, 30, 120
    // minutes can only come from sorting.
    Show({Work(1, QStringLiteral("old"), 120), Work(2, QStringLiteral("new"), 1), Work(3, QStringLiteral("mid"), 30)}, 2);
    EXPECT_EQ(Names(), QStringList({"new", "mid", "old"}));
    EXPECT_EQ(Row(0)->time_label()->text(), QStringLiteral("1分钟前"));
    EXPECT_EQ(Row(0)->duration_label()->text(), QStringLiteral("01:05"));
    EXPECT_EQ(Row(0)->singers_label()->text(), QStringLiteral("A、B"));
    EXPECT_EQ(panel_->recent_button()->text(), QStringLiteral("最近使用（3）"));
    EXPECT_EQ(panel_->template_button()->text(), QStringLiteral("示例工程（2）"));
    EXPECT_TRUE(panel_->recent_button()->isChecked());
    EXPECT_TRUE(panel_->template_works()->isHidden());
    EXPECT_EQ(panel_->template_works()->RowAt(0)->singers_label()->text(), QStringLiteral("A、B、C等"));
    // The folder's name, not the file's.
    EXPECT_EQ(panel_->template_works()->RowAt(1)->name_label()->text(), QStringLiteral("示例1"));

    // A work saved again moves to the top.
    Row(2)->info()->modify_time = kNow;
    emit UserWorkCenter::GetInstance()->SnWorkModifyTimeChanged();
    EXPECT_EQ(Names(), QStringList({"old", "new", "mid"}));
}

TEST_F(WorksPanelTest, SearchIsCaseSensitiveOnTheFileNameAndFiltersBothLists) {
    Show({Work(1, QStringLiteral("Song"), 5), Work(2, QStringLiteral("other"), 6)}, 2);
    panel_->template_button()->click();
    EXPECT_FALSE(panel_->template_works()->isHidden());
    EXPECT_TRUE(Works()->isHidden());

    // A search hides entries without removing them, so counting the items would not show its
    // effect.
    const auto shown = [this] {
        QStringList names;
        for (int i = 0; i < Works()->list_widget()->count(); ++i) {
            if (!Works()->list_widget()->item(i)->isHidden()) {
                names.append(Row(i)->name_label()->text());
            }
        }
        return names;
    };
    // Differs from "Song" in case alone. The works are filtered although their list is not on
    // screen.
    Type(QStringLiteral("song"));  // typed while the templates show
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_FALSE(Works()->empty_tip()->isHidden()) << "the welcome text stands in although works exist";
    EXPECT_EQ(Works()->empty_tip()->text(), QStringLiteral("Hi，欢迎使用Harbelle·Zerlin，这将是一次全新的创作体验！"));
    // With no match the template list gives way to its tip label.
    EXPECT_FALSE(panel_->template_works()->tip_label()->isHidden());
    EXPECT_TRUE(panel_->template_works()->list_widget()->isHidden());

    Type(QStringLiteral(".zrlp3"));  // the extension is part of the name searched
    EXPECT_EQ(shown(), QStringList({"Song", "other"}));
    // The search uses the file name Demo1, although the row shows the folder's name, 示例1.
    Type(QStringLiteral("Demo1"));
    EXPECT_TRUE(panel_->template_works()->list_widget()->item(0)->isHidden());
    EXPECT_FALSE(panel_->template_works()->list_widget()->item(1)->isHidden());
    // Typed while the templates are on screen; switching to the works must keep the filter.
    Type(QStringLiteral("Son"));
    panel_->recent_button()->click();
    EXPECT_EQ(shown(), QStringList({"Song"}));
    Type(QString());
    EXPECT_EQ(shown(), QStringList({"Song", "other"}));
    EXPECT_TRUE(Works()->empty_tip()->isHidden());
}

TEST_F(WorksPanelTest, OpenRequestsCarryTheirTypes) {
    Show({Work(7, QStringLiteral("song"), 5)}, 1);
    QSignalSpy opens(panel_.get(), &HomeWorksWidget::SlJumpCreation);
    // The handler is called directly, so the test does not depend on where the row lies on screen.
    Works()->OnItemClicked(Works()->list_widget()->item(0));
    ASSERT_EQ(opens.size(), 1);
    EXPECT_EQ(opens.at(0).at(0).value<UserWorkCenter::WorkOpenType>(), UserWorkCenter::kOpenListedWork);
    EXPECT_EQ(opens.at(0).at(1).toInt(), 7);

    // The template's file is not on disk: an error, no request.
    panel_->template_works()->OnItemClicked(panel_->template_works()->list_widget()->item(0));
    // The count has not moved: the missing file stopped the request and the toast gave the reason.
    EXPECT_EQ(opens.size(), 1);
    EXPECT_EQ(Toast(), QStringLiteral("指定工程文件不存在!"));
    const QString path = panel_->template_works()->RowAt(0)->info()->project_path;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The temporary object closes the file at the end of the statement, leaving an empty file. It
    // is enough that the file exists.
    QFile(path).open(QIODevice::WriteOnly);
    panel_->template_works()->OnItemClicked(panel_->template_works()->list_widget()->item(0));
    ASSERT_EQ(opens.size(), 2);
    EXPECT_EQ(opens.at(1).at(0).value<UserWorkCenter::WorkOpenType>(), UserWorkCenter::kOpenTemplateWork);
    // A template has no id in the works list, so -1 is sent and the path in the third argument
    // identifies it.
    EXPECT_EQ(opens.at(1).at(1).toInt(), -1);
    EXPECT_EQ(opens.at(1).at(2).toString(), path);
}

TEST_F(WorksPanelTest, RenameMovesFolderAndFileOrRefusesWithDiskUnchanged) {
    const auto song = Work(1, QStringLiteral("song"), 5);
    const auto loose = Work(2, QStringLiteral("loose"), 6, dir_.filePath(QStringLiteral("Documents")));
    // A folder with the wanted name, there to make the first rename collide.
    QDir().mkpath(dir_.filePath(QStringLiteral("taken")));
    Show({song, loose});
    // Compared again after the refusal, to show that no folder was moved, added or lost.
    const QStringList before = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    Rename(0, QStringLiteral("taken"));
    EXPECT_EQ(Toast(), QStringLiteral("taken目录已存在，请更换名称。"));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_TRUE(QFile::exists(song->path));
    // Removes the old toast, so the next text must come from the next attempt. The loop below
    // needs this most, as its three names give the same message.
    zerlin::testing::DestroyPopupWidgets();

    // Names with a path separator, and "..", could lead out of the work's folder; they are refused
    // before anything on disk changes.
    for (const QString& bad : {QStringLiteral("../evil"), QStringLiteral("a\\b"), QStringLiteral("..")}) {
        Rename(0, bad);
        EXPECT_EQ(Toast(), QStringLiteral("重命名失败，请重新尝试更换名称～")) << bad.toStdString();
        EXPECT_TRUE(QFile::exists(song->path));
        zerlin::testing::DestroyPopupWidgets();
    }

    Rename(0, QStringLiteral("tune"));
    // Folder and file both take the name: song/song.zrlp3 becomes tune/tune.zrlp3.
    const QString renamed = dir_.filePath(QStringLiteral("tune/tune.zrlp3"));
    EXPECT_TRUE(QFile::exists(renamed));
    EXPECT_FALSE(QDir(dir_.filePath(QStringLiteral("song"))).exists());
    EXPECT_EQ(song->path, renamed);
    EXPECT_EQ(Row(0)->name_label()->text(), QStringLiteral("tune"));
    // The database update is delivered through the event loop, so it gets one turn before the
    // check.
    QTest::qWait(0);
    ASSERT_FALSE(db_.path_updates().isEmpty());
    EXPECT_EQ(db_.path_updates().last(), (std::pair<int, QString>{1, renamed}));

    // Opened from a folder that is not its own: the folder keeps its name.
    Rename(1, QStringLiteral("free"));
    // The folder Documents does not match the work's name "loose", so the file alone is renamed
    // inside it.
    EXPECT_TRUE(QDir(dir_.filePath(QStringLiteral("Documents"))).exists());
    EXPECT_TRUE(QFile::exists(dir_.filePath(QStringLiteral("Documents/free.zrlp3"))));
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("Documents/loose.zrlp3"))));
    EXPECT_FALSE(Works()->is_renaming());
}

TEST_F(WorksPanelTest, AFileThatCannotTakeTheNamePutsTheFolderBack) {
    const auto song = Work(1, QStringLiteral("song"), 5);
    // The folder would be renamed, but a file of the new name waits inside it.
    QFile(QDir(dir_.filePath(QStringLiteral("song"))).filePath(QStringLiteral("tune.zrlp3"))).open(QIODevice::WriteOnly);
    Show({song});
    // No folder called tune exists, so the first step can succeed and the clash shows only at the
    // file. The folder must then be called song again, or the record's path would lead nowhere.
    Rename(0, QStringLiteral("tune"));
    EXPECT_EQ(Toast(), QStringLiteral("tune文件已存在，请更换名称。"));
    EXPECT_TRUE(QFile::exists(song->path)) << "the record still points at the work";
    EXPECT_FALSE(QDir(dir_.filePath(QStringLiteral("tune"))).exists());
}

TEST_F(WorksPanelTest, SelectAllNarrowsTheMenuAndDeleteTrashesOnlyTheFile) {
    const auto first = Work(1, QStringLiteral("first"), 5);
    const auto second = Work(2, QStringLiteral("second"), 6);
    // A second file in the work's folder shows whether deleting takes the whole folder or just the
    // work file.
    QFile(dir_.filePath(QStringLiteral("first/notes.txt"))).open(QIODevice::WriteOnly);
    Show({first, second});

    // The caller owns the menu. BuildContextMenu gives null when no menu applies, hence the check
    // before its actions are read.
    std::unique_ptr<zerlin::ZLMenu> menu(Works()->BuildContextMenu());
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            texts.append(action->text());
        }
    }
    EXPECT_EQ(texts, QStringList({"重命名", "删除", "查看文件"}));

    Works()->select_all()->click();
    EXPECT_TRUE(Row(0)->IsChecked() && Row(1)->IsChecked());
    menu.reset(Works()->BuildContextMenu());
    // Renaming and showing the file act on a single work, so with all rows checked deletion alone
    // remains, without a separator.
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("删除"));

    // A click toggles the row's box instead of opening.
    QSignalSpy opens(Works(), &UserWorkWidget::SlJumpCreation);
    Works()->OnItemClicked(Works()->list_widget()->item(1));
    EXPECT_TRUE(opens.isEmpty());
    EXPECT_FALSE(Row(1)->IsChecked());

    Works()->OnDeleteWorksAction();
    // The action returns with its dialog open, so the test can find it among the children and
    // press its buttons.
    auto* dialog = Works()->findChild<zerlin::DeleteWorkDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->delete_check_box()->text(), QStringLiteral("  同时删除本地文件"));
    // Asks for the file on disk to go as well as the entry in the list.
    dialog->delete_check_box()->setChecked(true);
    dialog->ok_button()->click();

    EXPECT_FALSE(QFile::exists(first->path));
    EXPECT_TRUE(QFile::exists(dir_.filePath(QStringLiteral("first/notes.txt")))) << "the folder stays";
    EXPECT_TRUE(QFile::exists(second->path));
    EXPECT_EQ(Names(), QStringList({"second"}));
    // The box is cleared with the deletion, so the remaining work does not appear selected.
    EXPECT_FALSE(Works()->select_all()->isChecked());
    QTest::qWait(0);
    ASSERT_EQ(db_.deletes().size(), 1);
    // The checked works go to the database in one call as a list of ids; here it holds the first
    // work's id.
    EXPECT_EQ(db_.deletes().first(), QList<int>({1}));
    const QDir trash(dir_.filePath(QStringLiteral("home/.local/share/Trash/files")));
    // Exactly one file is in the trash: neither notes.txt nor the unchecked second work followed
    // it.
    EXPECT_EQ(trash.entryList(QDir::Files).size(), 1);
}

TEST_F(WorksPanelTest, RowsAreBuiltAsTheyComeIntoViewAndEntriesKeepTheirState) {
    QList<std::shared_ptr<UserWorkInfo>> works;
    for (int i = 0; i < 30; ++i) {
        // Work i is i minutes old and is named with two digits, so w00 comes first and the list
        // index equals the number in the name.
        works.append(Work(i, QStringLiteral("w%1").arg(i, 2, 10, QLatin1Char('0')), i));
    }
    Show(works);
    QListWidget* list = Works()->list_widget();
    // Rows are built from the event loop, so it gets one turn before they are counted on.
    QTest::qWait(0);
    EXPECT_TRUE(Works()->HasRow(0));
    EXPECT_FALSE(Works()->HasRow(29)) << "a row far below the view was built up front";
    const auto on_screen = [this, list](int index) {
        // Checked first, because an entry without a row has no widget to ask. The geometry is then
        // compared with the viewport, since a built row may still lie outside the visible part.
        if (!Works()->HasRow(index)) {
            return false;
        }
        QWidget* row = list->itemWidget(list->item(index));
        return row->isVisible() && row->geometry().intersects(list->viewport()->rect());
    };

    // A search that brings a deep entry to the top shows its row there.
    Type(QStringLiteral("w27"));
    QTest::qWait(0);
    // The index is still 27, as the hidden entries keep their places in the list.
    EXPECT_TRUE(on_screen(27));
    // The widget must also lie on its own entry. One left at the place it had before the filter
    // would be drawn over the wrong line.
    EXPECT_TRUE(list->visualItemRect(list->item(27)).contains(list->itemWidget(list->item(27))->geometry().center()));
    EXPECT_EQ(Row(27)->name_label()->text(), QStringLiteral("w27"));
    Type(QString());

    // Select-all reaches entries without rows: rows built later show the box checked.
    Works()->select_all()->click();
    // Checking an entry does not build its row, so the checked state has to be kept outside the
    // row widget.
    EXPECT_FALSE(Works()->HasRow(29));
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QTest::qWait(0);
    ASSERT_TRUE(on_screen(29)) << "scrolled into view without its row";
    // Reads the widget that the list itself holds, so the text checked is the one on screen.
    EXPECT_EQ(list->itemWidget(list->item(29))->findChild<QLabel*>(QStringLiteral("item_proj_name_lb_"))->text(),
              QStringLiteral("w29"));
    EXPECT_TRUE(Row(29)->IsChecked());
    // Clears one box and leaves w00 to w28 checked. The deletion below must remove all 29,
    // including entries that may never have had a row.
    Works()->OnItemClicked(list->item(29));
    EXPECT_FALSE(Row(29)->IsChecked());

    Works()->OnDeleteWorksAction();
    auto* dialog = Works()->findChild<zerlin::DeleteWorkDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->ok_button()->click();
    EXPECT_EQ(Names(), QStringList({"w29"}));
}

TEST_F(WorksPanelTest, NoMenuWhileRenamingOrEmpty) {
    Show({});
    EXPECT_EQ(Works()->BuildContextMenu(), nullptr);
    EXPECT_FALSE(Works()->empty_tip()->isHidden());
    // An empty list still gets its count, 0, which sets it apart from a list that has not been
    // loaded.
    EXPECT_EQ(panel_->recent_button()->text(), QStringLiteral("最近使用（0）"));
    panel_.reset();
    // The centre is replaced along with the panel, so the second Show loads its rows afresh. The
    // database has already counted a request by then, so it is the wait for the button's text that
    // holds the test until the new list is there.
    zerlin::Singleton<UserWorkCenter>::DestroyInstance();

    Show({Work(1, QStringLiteral("song"), 5)});
    Works()->list_widget()->setCurrentRow(0);
    Works()->OnRenameWorkAction();
    // While a name is being edited there is no menu, so no second rename or deletion can start on
    // the row.
    EXPECT_EQ(Works()->BuildContextMenu(), nullptr);
    // Escape ends the rename with the name it started with: nothing changes.
    QTest::keyClick(Row(0)->rename_edit(), Qt::Key_Escape);
    // Stands for the signal that follows when the editor closes. It must find nothing left to do:
    // no toast and the file still under its old name.
    emit Row(0)->rename_edit()->editingFinished();
    EXPECT_FALSE(Works()->is_renaming());
    EXPECT_TRUE(Toast().isEmpty());
    EXPECT_TRUE(QFile::exists(dir_.filePath(QStringLiteral("song/song.zrlp3"))));
}

}  // namespace
