/*
 * Drives the text-editing dialog through its own widgets and checks what a caller receives: the
 * edited text and an accepted result on confirm, or just a rejected result on cancel. Child
 * widgets are found by object name, so renaming one in the dialog turns the lookup into null. The
 * signal spies are connected before the click, because a spy records only what is emitted after it
 * was made.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include "view/dialog/op_edit_dialog.h"

namespace zerlin {
namespace {

QTextEdit* ContentOf(OpEditDialog* dialog) {
    return dialog->findChild<QTextEdit*>(QStringLiteral("content_line_edit"));
}

QPushButton* ButtonOf(OpEditDialog* dialog, const char* name) {
    return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
}

TEST(OpEditDialogTest, ContentStartsSelectedAndConfirmSendsTheEditedLine) {
    QPointer<OpEditDialog> dialog = new OpEditDialog(nullptr);
    dialog->SetTitle(QStringLiteral("批量输入歌词"));
    dialog->SetHint(QStringLiteral("每个字对应一个音符"));
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    dialog->SetContent(QStringLiteral("啦啦"));
    QTextEdit* content = ContentOf(dialog);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->textCursor().selectedText(), QStringLiteral("啦啦"));

    QSignalSpy confirmed(dialog.data(), &OpEditDialog::ConfirmContent);
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    QTest::keyClicks(content, QStringLiteral("abc"));  // replaces the selection
    ButtonOf(dialog, "confirm_bt")->click();
    ASSERT_EQ(confirmed.count(), 1);
    EXPECT_EQ(confirmed.at(0).at(0).toString(), QStringLiteral("abc"));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
    // The QPointer becomes null if closing has already destroyed the dialog, and deleting null
    // does nothing, so this line works in both cases.
    delete dialog.data();
}

TEST(OpEditDialogTest, CancelSendsNothing) {
    QPointer<OpEditDialog> dialog = new OpEditDialog(nullptr);
    dialog->SetContent(QStringLiteral("x"));
    QSignalSpy confirmed(dialog.data(), &OpEditDialog::ConfirmContent);
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    ButtonOf(dialog, "cancel_bt")->click();
    EXPECT_EQ(confirmed.count(), 0);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
    delete dialog.data();
}

}  // namespace
}  // namespace zerlin
