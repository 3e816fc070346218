/*
 * Checks the singer's pop-up card, the images built into the program and the painted background of
 * a list row. The card tests drive real clicks and watch the play and stop signals through spies.
 * Cards delete themselves on close, so the tests allocate them with new and then deliver the
 * deferred deletion by hand. The background tests render into an image and compare pixels of the
 * corner badge and the plate.
 */
#include <QDesktopServices>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "view/home/home_test_env.h"
#include "view/singer/item_singer_list_bg.h"
#include "view/singer/singer_intro_widget.h"
#include "view/singer/singer_test_support.h"

namespace zerlin {
namespace {

using testing::SingerSpec;
using testing::SingerTestEnv;

// Builds a singer with a fixed id, name and introduction, so a case varies in its tags and link
// alone.
std::shared_ptr<AISinger> CardSinger(const QStringList& tags, const QString& artist_url) {
    auto singer = testing::MakeSinger({"s-1", "Amy", 1, tags});
    singer->set_introduction(QStringLiteral("intro"));
    singer->set_artist_url(artist_url);
    return singer;
}

TEST(SingerCardTest, ShowsTheSingerAndHidesAnEmptyLink) {
    struct Case {
        QStringList tags;
        QString url;
        QString style;
        bool link;
    };
    const QList<Case> cases = {
        {{}, "", "", false},
        {{"A", "B"}, "https://artist.test/amy", "A | B", true},
    };
    // The first case has neither tags nor link: the style text is empty and the link button
    // hidden. The second joins "A" and "B" to "A | B" and shows the button.
    for (const Case& c : cases) {
        auto* card = new SingerIntroWidget(CardSinger(c.tags, c.url), nullptr);
        card->show();
        EXPECT_EQ(card->name_label()->text(), QStringLiteral("Amy"));
        EXPECT_EQ(card->style_label()->text(), c.style);
        EXPECT_EQ(card->describe_label()->text(), QStringLiteral("intro"));
        // isVisible() is true only once the parent is shown too, so the card has to be shown
        // before this check.
        EXPECT_EQ(card->jump_button()->isVisible(), c.link);
        EXPECT_EQ(card->size(), QSize(415, 220));
        EXPECT_EQ(card->windowFlags() & (Qt::Popup | Qt::FramelessWindowHint), Qt::Popup | Qt::FramelessWindowHint);
        EXPECT_TRUE(card->testAttribute(Qt::WA_DeleteOnClose));
        // The icon names read the other way round from the state: an idle card has red_stop, a
        // playing one red_play.
        EXPECT_EQ(card->play_icon(), QStringLiteral(":/img/dialog/red_stop"));
        card->close();
        // close() only schedules the deletion, and processEvents() does not deliver DeferredDelete
        // events. Sending them explicitly destroys this card before the next case builds its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(SingerCardTest, PlayToggleStopSlotAndClosing) {
    auto* card = new SingerIntroWidget(CardSinger({}, ""), nullptr);
    // Expected counts: the clicks go play, stop, play, then StStop() resets the card, and a fourth
    // click plays again. That makes three play signals and one stop signal before the card is
    // closed.
    QSignalSpy play(card, &SingerIntroWidget::SlSingerIntroPlay);
    QSignalSpy stop(card, &SingerIntroWidget::SlSingerIntroStop);
    card->show();

    QTest::mouseClick(card->play_button(), Qt::LeftButton);
    EXPECT_EQ(card->play_icon(), QStringLiteral(":/img/dialog/red_play"));
    QTest::mouseClick(card->play_button(), Qt::LeftButton);
    EXPECT_EQ(play.size(), 1);
    EXPECT_EQ(stop.size(), 1);
    EXPECT_FALSE(card->is_playing());

    QTest::mouseClick(card->play_button(), Qt::LeftButton);
    // StStop() puts the card back to idle without emitting the stop signal, so the count stays at
    // 1. A listener that calls it in answer to a stop gets no echo.
    card->StStop();
    EXPECT_FALSE(card->is_playing());
    EXPECT_EQ(card->play_icon(), QStringLiteral(":/img/dialog/red_stop"));
    EXPECT_EQ(stop.size(), 1);
    QTest::mouseClick(card->play_button(), Qt::LeftButton);
    EXPECT_EQ(play.size(), 3);

    // Closing while playing stops once.
    card->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The spy keeps its recorded signals after the card is destroyed, so the count can still be
    // read: one from the second click, one from closing.
    EXPECT_EQ(stop.size(), 2);
}

TEST(SingerCardTest, ClosingAnIdleCardSaysNothing) {
    // The QPointer turns null when the card is destroyed, which proves that closing also deletes
    // it.
    QPointer<SingerIntroWidget> card = new SingerIntroWidget(CardSinger({}, ""), nullptr);
    QSignalSpy stop(card.data(), &SingerIntroWidget::SlSingerIntroStop);
    card->show();
    card->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(card.isNull());
    EXPECT_EQ(stop.size(), 0);
}

TEST(SingerCardTest, LinkOpensOnlyWebAddressesInTheBrowser) {
    testing::BrowserStandIn browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "Open");
    // The file scheme is registered too, so a file address passed on by the card would show up in
    // browser.opened instead of going unnoticed.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "Open");
    for (const QString& url : {QStringLiteral("https://artist.test/amy"), QStringLiteral("file:///etc/passwd")}) {
        auto* card = new SingerIntroWidget(CardSinger({}, url), nullptr);
        card->show();
        QTest::mouseClick(card->jump_button(), Qt::LeftButton);
        card->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl("https://artist.test/amy")});
}

TEST(SingerImagesTest, EveryImageTheDockAndCardNameIsBuiltIn) {
    for (const char* name :
         {":/img/singer/search_icon", ":/img/singer/star_unchecked", ":/img/singer/star_hover",
          ":/img/singer/star_checked", ":/img/singer/star_small_unchecked", ":/img/singer/star_small_hover",
          ":/img/singer/star_small_checked", ":/img/singer/audition_play_default", ":/img/singer/audition_play_hover",
          ":/img/singer/audition_stop_default", ":/img/singer/audition_stop_hover", ":/img/singer/marovia",
          ":/img/dialog/red_stop", ":/img/dialog/red_play", ":/img/dialog/marovia_icon"}) {
        // An icon made from a missing resource gives a null pixmap, so a name that is misspelt or
        // absent from the resources fails here and is printed.
        EXPECT_FALSE(QIcon(QString::fromLatin1(name)).pixmap(QSize(14, 14)).isNull()) << name;
    }
}

QImage RenderBackground(ItemSingerListBg& bg) {
    bg.resize(228, 64);
    QImage image(bg.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    bg.render(&image);
    return image;
}

TEST(SingerRowBackgroundTest, PlateAndCornerBadge) {
    SingerTestEnv env;
    struct Case {
        SingerSpec spec;
        QColor corner;
    };
    // The corner takes the badge colour only in the first case. An empty badge text, no badge at
    // all, or a singer whose fifth field is false leaves the plate colour #3F4244 there.
    const QList<Case> cases = {
        {{"a", "A", 1, {}, true, {{"New", "#FF3A3A", "#FFFFFF"}}}, QColor("#FF3A3A")},
        {{"b", "B", 1, {}, true, {{"", "#00FF00"}}}, QColor("#3F4244")},
        {{"c", "C", 1, {}, true, {}}, QColor("#3F4244")},
        {{"d", "D", 1, {}, false, {{"New", "#0000FF"}}}, QColor("#3F4244")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec.id.toStdString());
        ItemSingerListBg bg;
        bg.SetSinger(testing::MakeSinger(c.spec));
        const QImage image = RenderBackground(bg);
        // Inside the badge's triangle, away from its label; and the plate elsewhere.
        EXPECT_EQ(image.pixelColor(3, 20), c.corner);
        // A point well away from the corner has to keep the plate colour even when the badge is
        // drawn.
        EXPECT_EQ(image.pixelColor(120, 40), QColor("#3F4244"));
    }
}

TEST(SingerRowBackgroundTest, HoverLightensThePlate) {
    ItemSingerListBg bg;
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent() delivers the enter event at once, so hover is tested without moving the real
    // cursor. No singer is set, and the plate is still painted.
    QCoreApplication::sendEvent(&bg, &enter);
    EXPECT_TRUE(bg.is_hovered());
    EXPECT_EQ(RenderBackground(bg).pixelColor(120, 40), QColor("#5B5D60"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&bg, &leave);
    EXPECT_EQ(RenderBackground(bg).pixelColor(120, 40), QColor("#3F4244"));
}

}  // namespace
}  // namespace zerlin
