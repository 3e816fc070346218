/*
 * Drives the line-edit dialog through its own widgets: text goes in by SetContent() or typed keys,
 * and the outcome is read from the ConfirmContent signal and the dialog's result. Each signal spy
 * is created before the click, because it records just the emissions that follow its creation.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "view/widget/op_edit_dialog.h"

namespace zerlin {
namespace {

TEST(OpEditDialogTest, ContentStartsSelectedAndConfirmSendsTheEditedLine) {
    OpEditDialog dialog(nullptr);
    dialog.SetTitle(QStringLiteral("批量输入歌词"));
    dialog.SetHint(QStringLiteral("每个字对应一个音符"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.SetContent(QStringLiteral("啦啦"));
    // The selection is what lets the first typed key replace the old text instead of adding to it.
    EXPECT_EQ(dialog.line_edit()->selectedText(), QStringLiteral("啦啦"));

    QSignalSpy confirmed(&dialog, &OpEditDialog::ConfirmContent);
    QTest::keyClicks(dialog.line_edit(), QStringLiteral("abc"));  // replaces the selection
    dialog.confirm_button()->click();
    ASSERT_EQ(confirmed.count(), 1);
    // The first index picks the emission, the second its argument.
    EXPECT_EQ(confirmed.at(0).at(0).toString(), QStringLiteral("abc"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(OpEditDialogTest, CancelSendsNothing) {
    OpEditDialog dialog(nullptr);
    dialog.SetContent(QStringLiteral("x"));
    QSignalSpy confirmed(&dialog, &OpEditDialog::ConfirmContent);
    dialog.cancel_button()->click();
    EXPECT_EQ(confirmed.count(), 0);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace zerlin
