/*
 * Drives the chat dock through its own widgets while the tests play the service, emitting reply
 * signals on the model bus by hand. A typed line goes out as a request signal caught by a spy, and
 * the reply signal then changes the title, the list and the bubbles. Ratings live in the shared
 * ChatInfo, which the bubble shows again after a reply. The account, toast, event and bus
 * singletons outlive a single view, so the fixture and helpers empty or reset them between checks.
 */
#include "view/chat/chat_widget.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/account/user_account.h"
#include "app/services/chat_module_service.h"
#include "center/sensor_center.h"
#include "center/singer_handle.h"
#include "models/model_provider.h"
#include "models/models_test_env.h"
#include "models/network/chat_info.h"
#include "models/network/chat_request_info.h"
#include "util/app_paths.h"
#include "util/singleton.h"
#include "view/chat/chat_presenter.h"
#include "view/chat/item_chat_list_widget.h"
#include "view/widget/zl_toast.h"
#include "support/model_bus.h"

namespace zerlin {
namespace {


// Destroying the toast after reading it means the next call can't see an old message. With no
// toast since then, GetInstance() builds a fresh one and the text is empty.
QString TakeToast() {
    const QString text = ZLToast::GetInstance()->CurrentText();
    Singleton<ZLToast>::DestroyInstance();
    return text;
}

// The text a label's rich text shows.
QString Shown(const QLabel* label) {
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}

// Skips the delay: the timer is stopped so it can't fire a second time by itself, then its timeout
// signal is invoked by name, which runs the connected slots at once.
void Fire(QTimer* timer) {
    timer->stop();
    QMetaObject::invokeMethod(timer, "timeout");
}

// Signed in as "Mei" with the one chatter "c1" named "小泽".
class ChatTest : public ::testing::Test {
protected:
    void SetUp() override {
        Bus()->InitLocalProvider();
        ASSERT_TRUE(UserAccount::GetInstance()->ParseLoginJson(QStringLiteral(
            R"({"access_token": "a", "refresh_token": "r", "singers": [],
                "user": {"name": "Mei", "unionId": "u-1", "avatarImgUrl": ""},
                "chatters": [{"c1": {"name": "小泽", "image": "https://img.test/heads/c1.png"}}]})")));
        // Drops whatever was staged up to the login, so that Events() reports what the dock did.
        SensorCenter::GetInstance()->TakeStagedEvents();
        view = std::make_unique<ChatWidget>();
        view->InitView();
        view->InitData();
        view->resize(400, 600);
        view->show();
    }
    // The view goes first, while the singletons it works with still exist; clearing the account
    // and releasing the provider then reach no live dock. The wait comes after the release signal,
    // so no provider thread runs on into the next test.
    void TearDown() override {
        view.reset();
        UserAccount::GetInstance()->ClearAccount();
        Singleton<ZLToast>::DestroyInstance();
        emit Bus()->SnRelease();
        Bus()->WaitForProviderThreads();
    }

    // setText() replaces what the field held and can take Chinese text, which key clicks can't.
    // Return then submits it as a user would.
    void Type(const QString& text) {
        view->input()->setText(text);
        QTest::keyClick(view->input(), Qt::Key_Return);
    }
    // Builds a new object on each call, with the same chatter and message id. A test that follows
    // a rating has to keep the pointer, because the flags are set on that object.
    static std::shared_ptr<ChatInfo> Answer(const QString& content) {
        auto answer = std::make_shared<ChatInfo>(QStringLiteral("c1"), QString(), content, false);
        answer->set_message_id(QStringLiteral("m-1"));
        return answer;
    }
    // Needs at least one row: on an empty list the index would be -1.
    ItemChatListWidget* Last() const { return view->BubbleAt(view->list()->count() - 1); }
    // Taking the events empties the stage, including those of other names. A second call sees only
    // what came after the first, so look for one name per step.
    static QList<SensorEvent> Events(const QString& name) {
        QList<SensorEvent> found;
        for (const SensorEvent& e : SensorCenter::GetInstance()->TakeStagedEvents()) {
            if (e.name == name) {
                found << e;
            }
        }
        return found;
    }

    // Declared first, so the data root is in place before SetUp() starts the provider and is
    // removed only after the view member.
    testing::ScopedDataRoot root;
    std::unique_ptr<ChatWidget> view;
};

TEST_F(ChatTest, ALineIsSentOnceAndTheDockWaitsForItsAnswer) {
    QSignalSpy requests(Bus(), &ModelProvider::SnReqChatGetReplyByNet);
    EXPECT_EQ(view->title_label()->text(), QStringLiteral("小泽"));
    EXPECT_EQ(view->input()->placeholderText(), QStringLiteral("发送消息给小泽"));

    // Three spaces trim to nothing, so the dock answers with a toast and no request leaves.
    Type(QStringLiteral("   "));
    EXPECT_EQ(TakeToast(), QStringLiteral("发送内容不能为空哦"));
    EXPECT_EQ(requests.count(), 0);

    // The outer spaces are cut and the "<" is kept: "  1<2  " has to arrive as "1<2" in the
    // request, the bubble and the sensor event.
    Type(QStringLiteral("  1<2  "));
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.at(0).at(0).toString(), QStringLiteral("c1"));
    const auto request = requests.at(0).at(1).value<ChatRequestInfo>();
    EXPECT_EQ(request.chatter_id(), QStringLiteral("c1"));
    EXPECT_EQ(request.text(), QStringLiteral("1<2"));
    EXPECT_TRUE(view->input()->text().isEmpty());
    EXPECT_FALSE(view->ready());
    EXPECT_EQ(view->title_label()->text(), QStringLiteral("对方正在输入中..."));
    EXPECT_EQ(view->input()->placeholderText(), QStringLiteral("小泽正在回复中，请稍候..."));
    // The user's own line shows as typed, not as markup.
    ASSERT_EQ(view->list()->count(), 1);
    EXPECT_EQ(Shown(Last()->content_label()), QStringLiteral("1<2"));
    const auto sent = Events(QStringLiteral("send_chat"));
    ASSERT_EQ(sent.size(), 1);
    // The event carries the plain text, as the request does, not the markup form made for the
    // label.
    EXPECT_EQ(sent.first().properties.value(QStringLiteral("chat_content")).toString(), QStringLiteral("1<2"));

    // While waiting, Return and the send icon keep the text and send nothing.
    Type(QStringLiteral("next"));
    EXPECT_EQ(TakeToast(), QStringLiteral("等待回复中~"));
    EXPECT_EQ(view->input()->text(), QStringLiteral("next"));
    QTest::mouseClick(view->send_icon(), Qt::LeftButton);
    EXPECT_EQ(TakeToast(), QStringLiteral("等待回复中~"));
    EXPECT_EQ(requests.count(), 1);

    // The reply ends the waiting state: the title returns to the chatter's name and sending works
    // again. The kept "next" is not sent by itself; it takes another click.
    emit Bus()->SnRepChatGetReplySuccessByNet(Answer(QStringLiteral("<b>x</b> and y")));
    EXPECT_TRUE(view->ready());
    EXPECT_EQ(view->title_label()->text(), QStringLiteral("小泽"));
    ASSERT_EQ(view->list()->count(), 2);
    EXPECT_EQ(view->list()->currentRow(), 1) << "scrolled to the newest";

    // The send icon sends the kept line now.
    QTest::mouseClick(view->send_icon(), Qt::LeftButton);
    EXPECT_EQ(requests.count(), 2);
    emit Bus()->SnRepChatGetReplyFailByNet(QStringLiteral("网络错误"));
    EXPECT_EQ(TakeToast(), QStringLiteral("网络错误"));
    EXPECT_TRUE(view->ready());
    // The rows are "1<2", its answer and "next". The failed reply adds no bubble, only the toast,
    // and unlocks the dock like an answer does.
    EXPECT_EQ(view->list()->count(), 3) << "the line stays without an answer";
}

TEST_F(ChatTest, AnswersAreRichTextWithoutOpeningLinks) {
    emit Bus()->SnRepChatGetReplySuccessByNet(Answer(QStringLiteral("say <b>x</b> <a href='https://evil.test'>here</a>")));
    QLabel* label = Last()->content_label();
    EXPECT_EQ(Shown(label), QStringLiteral("say x here"));
    QTextDocument doc;
    doc.setHtml(label->text());
    // The shown text "say x here" has a single x, so the search lands on the word that was inside
    // the b tag.
    const QTextCursor bold = doc.find(QStringLiteral("x"));
    ASSERT_FALSE(bold.isNull());
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);
    // Two separate switches: the label must not open links itself, and the mouse must not be able
    // to activate them.
    EXPECT_FALSE(label->openExternalLinks());
    EXPECT_FALSE(label->textInteractionFlags() & Qt::LinksAccessibleByMouse);
}

TEST_F(ChatTest, EachLineBreakAdds25PxOnTopOfTheLabel) {
    // Bubbles of their own: the label keeps the size it was measured at.
    const ItemChatListWidget one(Answer(QStringLiteral("one line")));
    const ItemChatListWidget three(Answer(QStringLiteral("one\nline\nmore")));
    EXPECT_EQ(one.GetTextHeight(), one.content_label()->height());
    // Three lines have two breaks, so 2 * 25 = 50 px on top of the label; the single line has none
    // and adds 0.
    EXPECT_EQ(three.GetTextHeight() - three.content_label()->height(), 50);
    EXPECT_GT(three.content_label()->height(), one.content_label()->height()) << "the lines show as lines";

    emit Bus()->SnRepChatGetReplySuccessByNet(Answer(QStringLiteral("one\nline\nmore")));
    // The row needs 55 px beyond the text height, which already includes the 50 px for the two
    // breaks.
    EXPECT_EQ(view->list()->item(0)->sizeHint(), QSize(200, Last()->GetTextHeight() + 55));
}

TEST_F(ChatTest, RatingsFollowTheServiceAndAClickOnASetOneClearsIt) {
    QSignalSpy likes(Bus(), &ModelProvider::SnReqChatLikeByNet);
    const auto answer = Answer(QStringLiteral("answer"));
    emit Bus()->SnRepChatGetReplySuccessByNet(answer);
    ItemChatListWidget* bubble = Last();
    QPushButton* like = bubble->like_button();
    QPushButton* dislike = bubble->dislike_button();
    // Clears events staged so far, so the click_like found below can only come from the click.
    SensorCenter::GetInstance()->TakeStagedEvents();

    like->click();
    ASSERT_EQ(likes.count(), 1);
    // Compares pointers: the request carries the bubble's own ChatInfo, so flags set on it by the
    // provider are seen by the bubble.
    EXPECT_EQ(likes.at(0).at(0).value<std::shared_ptr<ChatInfo>>(), answer);
    EXPECT_TRUE(likes.at(0).at(1).toBool());
    // Qt toggles a checkable button as part of the click, so the bubble must not let that stand
    // while the request is open.
    EXPECT_FALSE(like->isChecked()) << "checked only once the service accepts";
    const auto clicked = Events(QStringLiteral("click_like"));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_TRUE(clicked.first().properties.value(QStringLiteral("is_like")).toBool());

    answer->set_is_liked(true);  // as the network provider does on acceptance
    emit Bus()->SnRepChatLikeReplySuccessByNet(answer);
    EXPECT_TRUE(like->isChecked());

    like->click();  // already liked: cleared here, nothing sent
    EXPECT_EQ(likes.count(), 1);
    EXPECT_FALSE(answer->is_liked());
    EXPECT_FALSE(like->isChecked());
    like->click();
    EXPECT_EQ(likes.count(), 2) << "a new like asks again";
    answer->set_is_liked(true);
    emit Bus()->SnRepChatLikeReplySuccessByNet(answer);

    dislike->click();
    ASSERT_EQ(likes.count(), 3);
    // The second argument tells the two ratings apart: true for like, false for dislike. Index 2
    // is the third request, after the two likes.
    EXPECT_FALSE(likes.at(2).at(1).toBool());
    // The test sets both flags itself, and before the signal, because the bubble reads them when
    // the reply arrives. A dislike has to clear the like as well.
    answer->set_is_liked(false);
    answer->set_is_disliked(true);
    emit Bus()->SnRepChatLikeReplySuccessByNet(answer);
    EXPECT_TRUE(dislike->isChecked());
    EXPECT_FALSE(like->isChecked());

    emit Bus()->SnRepChatLikeReplyFailByNet(QStringLiteral("参数错误"));
    EXPECT_EQ(TakeToast(), QStringLiteral("参数错误"));
    // A failed rating leaves the flags alone, so the dislike accepted before stays checked.
    EXPECT_TRUE(dislike->isChecked());
}

TEST_F(ChatTest, OnlyAnswersShowRatingButtonsOnHover) {
    // Sends the enter and leave events straight to the bubble, so the real cursor doesn't matter.
    // isHidden() asks for the button's own state, whereas isVisible() would also depend on its
    // parents. Returns whether both buttons showed during the hover.
    auto hover = [](ItemChatListWidget* bubble) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(bubble, &enter);
        const bool shown = !bubble->like_button()->isHidden() && !bubble->dislike_button()->isHidden();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(bubble, &leave);
        EXPECT_TRUE(bubble->like_button()->isHidden());
        return shown;
    };
    Type(QStringLiteral("hi"));
    ItemChatListWidget* own = Last();
    emit Bus()->SnRepChatGetReplySuccessByNet(Answer(QStringLiteral("hello")));
    ItemChatListWidget* answer = Last();
    // The third kind of bubble, made by the presenter itself. Each pointer is taken right after
    // its bubble was added, as Last() moves on with every row.
    emit ChatModuleService::GetInstance()->SnInsertFirstShowChatMessage();
    Fire(view->presenter()->welcome_timer());
    ItemChatListWidget* welcome = Last();

    EXPECT_TRUE(answer->like_button()->isHidden()) << "hidden until hovered";
    EXPECT_TRUE(hover(answer));
    EXPECT_FALSE(hover(own));
    EXPECT_FALSE(hover(welcome));
}

TEST_F(ChatTest, WelcomeComesAfterTheDelayAndIsNotSent) {
    QSignalSpy requests(Bus(), &ModelProvider::SnReqChatGetReplyByNet);
    emit ChatModuleService::GetInstance()->SnInsertFirstShowChatMessage();
    QTimer* timer = view->presenter()->welcome_timer();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 300);
    // The signal only starts the timer; the bubble is added when it fires.
    EXPECT_EQ(view->list()->count(), 0);
    Fire(timer);
    ASSERT_EQ(view->list()->count(), 1);
    const QString text = Shown(Last()->content_label());
    // "Mei" is the user name from the login JSON in SetUp(), and the chatter's name checked next
    // comes from there too.
    EXPECT_TRUE(text.startsWith(QStringLiteral("欢迎Mei！\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("小泽")));
    EXPECT_TRUE(text.contains(QStringLiteral("「聊天」")));
    EXPECT_TRUE(Last()->message()->hide_feedback());
    EXPECT_EQ(Last()->message()->chatter_id(), QStringLiteral("c1"));
    EXPECT_EQ(requests.count(), 0);
}

TEST_F(ChatTest, ChatterAvatarAppearsWhenItsFileIsReady) {
    emit Bus()->SnRepChatGetReplySuccessByNet(Answer(QStringLiteral("hello")));
    ItemChatListWidget* bubble = Last();
    EXPECT_TRUE(bubble->avatar_label()->pixmap().isNull());
    QImage face(8, 8, QImage::Format_ARGB32);
    face.fill(Qt::red);
    // The file has to be there before the signal, which carries only the chatter id; the name is
    // that id plus .png.
    ASSERT_TRUE(face.save(AppPaths::HeadImgDir() + QStringLiteral("/c1.png")));
    emit SingerHandle::GetInstance()->SnPreparedChatterAvatarSuccess(QStringLiteral("other"));
    EXPECT_TRUE(bubble->avatar_label()->pixmap().isNull());
    emit SingerHandle::GetInstance()->SnPreparedChatterAvatarSuccess(QStringLiteral("c1"));
    // Decoded off the GUI thread: it comes as an event.
    EXPECT_TRUE(QTest::qWaitFor([bubble] { return !bubble->avatar_label()->pixmap().isNull(); }, 10000));
}

TEST_F(ChatTest, NothingReachesADockThatIsGone) {
    // Leaves the welcome timer running when the view is destroyed, so its timeout is still to
    // come.
    emit ChatModuleService::GetInstance()->SnInsertFirstShowChatMessage();
    view.reset();
    // Each would call the destroyed view if the presenter outlived it.
    emit Bus()->SnRepChatGetReplySuccessByNet(Answer(QStringLiteral("late")));
    emit Bus()->SnRepChatGetReplyFailByNet(QStringLiteral("late"));
    emit Bus()->SnRepChatLikeReplySuccessByNet(Answer(QStringLiteral("late")));
    emit Bus()->SnRepChatLikeReplyFailByNet(QStringLiteral("late"));
    emit ChatModuleService::GetInstance()->SnInsertFirstShowChatMessage();
    // Past the welcome delay: a timer left running would add its bubble now.
    QTest::qWait(ChatPresenter::kWelcomeDelayMs + 100);
    // allWidgets() also lists widgets without a parent, so a stray bubble is found wherever it was
    // built.
    for (QWidget* widget : QApplication::allWidgets()) {
        EXPECT_EQ(qobject_cast<ItemChatListWidget*>(widget), nullptr) << "a bubble was built after the dock went";
    }
    // Neither of the two "late" failures may have raised a toast.
    EXPECT_EQ(TakeToast(), QString());
}

}  // namespace
}  // namespace zerlin
