/*
 * Drives the undo history through real widgets and checks that the document's stack and the edited
 * value follow. The fixture's tests show a history widget alone, run commands through the current
 * document and click rows, while the last test builds the whole main window and uses its menu
 * actions. All of them share the current document, so what one test leaves on the stack would be
 * seen by the next. The translation test also changes application-wide state and has to put it
 * back.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QTranslator>
#include <QTest>
#include <QUndoStack>

#include "app/qt_translations.h"
#include "view/main/create_main_window.h"
#include "edit/command/piano_cell_command.h"
#include "view/undo/internal/undo_history_view.h"
#include "view/undo/undo_presenter.h"
#include "view/undo/undo_widget.h"
#include "view/undo/undo_fixture.h"

namespace zerlin::test {
namespace {

class UndoWidgetTest : public UndoFixture {
protected:
    void SetUp() override {
        UndoFixture::SetUp();
        presenter.reset();  // the widget brings its own
        widget = std::make_unique<UndoWidget>(*CurrentDocument());
        widget->InitViews();
        widget->InitConnections();
        widget->resize(250, 400);
        widget->show();
        // Clicks are aimed at row rectangles, which need a view that has been sized, shown and
        // laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    }
    void TearDown() override {
        // Teardown runs in reverse: the widget goes first, while the fixture it was built on is
        // still up.
        widget.reset();
        UndoFixture::TearDown();
    }

    // Clicks the history row (row 0 is the empty start state).
    void ClickRow(int row) {
        UndoHistoryView* view = widget->undo_view();
        // The rectangle is in viewport coordinates, so the click goes to the viewport and not to
        // the view itself.
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

    std::unique_ptr<UndoWidget> widget;
};

TEST_F(UndoWidgetTest, PickingAnEntryMovesTheStackAtOnce) {
    for (int cells : {16, 32, 64}) {
        // The old value is read from the work each time, after the previous command has been
        // applied. The second command therefore goes from 16 to 32 and the third from 32 to 64.
        CurrentDocument()->Execute(new PianoCellCommand(*CurrentDocument(), work->piano_cells(), cells));
    }
    QUndoStack* stack = widget->presenter()->document()->stack();
    ASSERT_EQ(stack->index(), 3);
    EXPECT_EQ(widget->undo_view()->model()->index(1, 0).data().toString(), QStringLiteral("编辑分割"));
    // A row's number is the count of commands applied. Row 1 takes back 64 and 32 in one click and
    // leaves 16; row 3 then redoes both.
    ClickRow(1);
    EXPECT_EQ(stack->index(), 1);
    EXPECT_EQ(work->piano_cells(), 16);
    ClickRow(3);
    EXPECT_EQ(work->piano_cells(), 64);
}

// The history's first row and Qt's stock dialogs speak the program's language.
TEST_F(UndoWidgetTest, TheStartRowAndTheStockFileChooserAreInChinese) {
    EXPECT_EQ(widget->undo_view()->model()->index(0, 0).data().toString(), QStringLiteral("<空白>"));

    QTranslator* translator = InstallQtChineseTranslations(QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "Qt's Chinese translations are not installed";
    {
        // The inner scope destroys this dialog before the translator is removed. The English check
        // needs a new dialog, made after the removal.
        QFileDialog chooser(nullptr, QStringLiteral("t"), QDir::tempPath());
        // Qt's own dialog takes its labels from the installed translator, whereas a native one
        // would bring the platform's texts.
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        EXPECT_EQ(chooser.labelText(QFileDialog::LookIn), QStringLiteral("查找范围："));
        EXPECT_EQ(chooser.labelText(QFileDialog::Reject), QStringLiteral("取消"));
    }
    QCoreApplication::removeTranslator(translator);
    delete translator;
    QFileDialog english(nullptr, QStringLiteral("t"), QDir::tempPath());
    english.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(english.labelText(QFileDialog::LookIn), QStringLiteral("Look in:")) << "the test leaves Qt as it was";
}

// This test has no fixture, so it works on the shared current document directly and has to empty
// the history itself at the end.
TEST(MainWindowUndoTest, HistoryDockAndShortcutsDriveTheBus) {
    CreateMainWindow window(*CurrentDocument());
    window.InitView();
    // The dock and the actions are found by object name, so renaming one in the window breaks this
    // test.
    auto* dock = window.findChild<QDockWidget*>(QStringLiteral("dock_undo_list"));
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(window.dockWidgetArea(dock), Qt::RightDockWidgetArea);
    auto* history = qobject_cast<UndoWidget*>(dock->widget());
    ASSERT_NE(history, nullptr);

    // The Edit menu's entries, and the on-screen keyboard's switch in the View menu.
    auto* undo = window.findChild<QAction*>(QStringLiteral("action_undo"));
    auto* redo = window.findChild<QAction*>(QStringLiteral("action_redo"));
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    EXPECT_NE(window.findChild<QAction*>(QStringLiteral("action_keyboard_piano")), nullptr);
    EXPECT_FALSE(undo->isEnabled());
    // The command goes to the document and not through the window, so the action can become
    // enabled only if the window follows the stack.
    CurrentDocument()->Execute(new PianoCellCommand(*CurrentDocument(), 8, 16));
    EXPECT_TRUE(undo->isEnabled());
    // Triggering a disabled action does nothing in Qt, so the enabled state checked above is
    // needed for the index to go from 1 to 0.
    undo->trigger();
    EXPECT_EQ(history->presenter()->document()->stack()->index(), 0);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    redo->trigger();
    EXPECT_EQ(history->presenter()->document()->stack()->index(), 1);
    // The history outlives the window: the next test starts without it.
    CurrentDocument()->Clear();
}

}  // namespace
}  // namespace zerlin::test
