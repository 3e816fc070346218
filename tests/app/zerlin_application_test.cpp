/*
 * Checks the application object's identity, its answer to file-open events and the titles it gives
 * to windows. The tests create no application but act on the running one through qApp and Qt's
 * static getters. Events are sent directly, so their effects can be read at once without an event
 * loop.
 */
#include "app/zerlin_application.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFileOpenEvent>
#include <QMenu>
#include <QSignalSpy>

#include "app/services/home_module_service.h"

using zerlin::HomeModuleService;

TEST(ZerlinApplicationTest, ReportsItsIdentity) {
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Pellora"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Zerlin3"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("1.2.4"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("Harbelle·Zerlin"));
}

TEST(ZerlinApplicationTest, FileOpenEventsOfThreeOrMoreCharactersRequestAnOpen) {
    QSignalSpy opened(HomeModuleService::GetInstance(), &HomeModuleService::SnOpenProgramWorkPath);
    struct Case {
        QString file;
        bool requests_open;
    };
    // The limit is tried from both sides: "a.z" has exactly three characters and opens, "ab" has
    // two and does not.
    for (const Case& c : {Case{QStringLiteral("a.z"), true}, Case{QStringLiteral("ab"), false},
                          Case{QString(), false}, Case{QStringLiteral("/home/u/song.zrlp3"), true}}) {
        // The spy keeps adding up, so without this the counts of earlier cases would leak into
        // this one.
        opened.clear();
        QFileOpenEvent event(c.file);
        QCoreApplication::sendEvent(qApp, &event);
        ASSERT_EQ(opened.count(), c.requests_open ? 1 : 0) << c.file.toStdString();
        if (c.requests_open) {
            EXPECT_EQ(opened.first().first().toString(), c.file);
        }
    }
}

// Untitled windows used to be named "Zerlin3" (the application's name) by the platform.
TEST(ZerlinApplicationTest, WindowsShownWithoutATitleGetTheProductsName) {
    QDialog untitled;
    untitled.show();
    EXPECT_EQ(untitled.windowTitle(), QStringLiteral("Harbelle·Zerlin"));
    QDialog titled;
    titled.setWindowTitle(QStringLiteral("偏好设置"));
    titled.show();
    EXPECT_EQ(titled.windowTitle(), QStringLiteral("偏好设置"));
    QWidget parent;
    // Shown along with its parent but embedded in it, so being shown is not enough to earn a
    // title.
    auto* child = new QWidget(&parent);
    parent.show();
    EXPECT_TRUE(child->windowTitle().isEmpty()) << "not a window";
    // A menu is a top-level window without a parent, so popups need telling apart from dialogs.
    QMenu menu;
    menu.addAction(QStringLiteral("x"));
    menu.popup(QPoint(0, 0));
    EXPECT_TRUE(menu.windowTitle().isEmpty()) << "popups carry no title";
    menu.close();
}
