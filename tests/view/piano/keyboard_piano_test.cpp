/*
 * Sends key and mouse events to a piano widget and checks which notes it reports and which octave
 * it ends up in. Two spies record the note signals, and a test reads the pitch from the first
 * argument of the latest one. Events are delivered synchronously, so the spies and the octave can
 * be checked right after each call. Octaves run from 1 to 4 and the tests count on a new widget
 * starting at 3.
 */
#include "view/piano/keyboard_piano.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

namespace zerlin::test {
namespace {

class KeyboardPianoTest : public ::testing::Test {
protected:
    void SetUp() override { keyboard.show(); }

    // sendEvent returns once the widget has handled the event and does not take ownership, so the
    // event can live on the stack.
    void Key(QEvent::Type type, int key, const QString& text = {}, bool repeat = false) {
        QKeyEvent event(type, key, Qt::NoModifier, text, repeat);
        QApplication::sendEvent(&keyboard, &event);
    }
    void Press(int key, const QString& text = {}) { Key(QEvent::KeyPress, key, text); }
    void Release(int key, const QString& text = {}) { Key(QEvent::KeyRelease, key, text); }
    // Gives -1 when nothing was recorded, so a missing signal fails the comparison instead of
    // reading the last entry of an empty list.
    static int Last(const QSignalSpy& spy) { return spy.isEmpty() ? -1 : spy.last().at(0).toInt(); }

    // Must stay above the spies: members are built in declaration order, and the spies connect to
    // this widget.
    KeyboardPiano keyboard;
    QSignalSpy on{&keyboard, &KeyboardPiano::NoteOn};
    QSignalSpy off{&keyboard, &KeyboardPiano::NoteOff};
};

TEST_F(KeyboardPianoTest, ComputerKeysPlayTheirPitchAtTheOctave) {
    struct Case {
        int key;
        QString text;
        int pitch;  // at octave 3
    };
    // The full-width semicolon comes with key code 0, so its text alone has to select pitch 71.
    // Colon, the other character of that key, must give the same pitch.
    const std::vector<Case> cases{
        {Qt::Key_A, "a", 55},     {Qt::Key_L, "l", 69},           {Qt::Key_Semicolon, ";", 71},
        {0, "；", 71},            {Qt::Key_Colon, ":", 71},       {Qt::Key_Apostrophe, "'", 72},
        {Qt::Key_W, "w", 56},     {Qt::Key_P, "p", 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Counts are per case, so signals from the previous case have to go first.
        on.clear();
        off.clear();
        Press(c.key, c.text);
        Key(QEvent::KeyPress, c.key, c.text, true);  // auto-repeat sends nothing more
        ASSERT_EQ(on.count(), 1);
        Release(c.key, c.text);
        ASSERT_EQ(off.count(), 1);
        EXPECT_EQ(Last(on), c.pitch);
        EXPECT_EQ(Last(off), c.pitch);
    }
}

TEST_F(KeyboardPianoTest, OctaveKeysWaitForHeldNotesAndStopAtTheEnds) {
    Press(Qt::Key_A, "a");
    EXPECT_EQ(Last(on), 55);
    Press(Qt::Key_X, "x");  // a note is held: no octave change
    EXPECT_EQ(keyboard.octave(), 3);
    Release(Qt::Key_X, "x");
    Release(Qt::Key_A, "a");
    EXPECT_EQ(Last(off), 55);
    Press(Qt::Key_X, "x");
    Release(Qt::Key_X, "x");
    EXPECT_EQ(keyboard.octave(), 4);
    // One octave is 12 semitones: A gave 55 at octave 3 and gives 67 at octave 4.
    Press(Qt::Key_A, "a");
    EXPECT_EQ(Last(on), 67);
    Release(Qt::Key_A, "a");
    Press(Qt::Key_X, "x");  // already at the top
    Release(Qt::Key_X, "x");
    EXPECT_EQ(keyboard.octave(), 4);
    // Three presses take the octave from 4 to 1; the other two must leave it there.
    for (int i = 0; i < 5; ++i) {
        Press(Qt::Key_Z, "z");
        Release(Qt::Key_Z, "z");
    }
    EXPECT_EQ(keyboard.octave(), 1);
}

TEST_F(KeyboardPianoTest, MouseKeysDragAcrossAndOctaveControls) {
    const auto centre = [](const QRect& r) { return r.center(); };
    // The third octave bar sets octave 3 at once; "+" raises it.
    QTest::mouseClick(&keyboard, Qt::LeftButton, Qt::NoModifier, centre(keyboard.octave_bar_targets()[0]));
    EXPECT_EQ(keyboard.octave(), 1);
    QTest::mouseClick(&keyboard, Qt::LeftButton, Qt::NoModifier, centre(keyboard.octave_bar_targets()[2]));
    EXPECT_EQ(keyboard.octave(), 3);
    QTest::mouseClick(&keyboard, Qt::LeftButton, Qt::NoModifier, centre(keyboard.octave_up_button()));
    EXPECT_EQ(keyboard.octave(), 4);
    QTest::mouseClick(&keyboard, Qt::LeftButton, Qt::NoModifier, centre(keyboard.octave_up_button()));
    EXPECT_EQ(keyboard.octave(), 4);
    QTest::mouseClick(&keyboard, Qt::LeftButton, Qt::NoModifier, centre(keyboard.octave_down_button()));
    EXPECT_EQ(keyboard.octave(), 3);

    // White key 1 (lower half, below the black keys), dragged onto key 2, then onto the outermost
    // key, which keeps key 2 sounding until the release.
    const auto low = [&](int i) { return QPoint(keyboard.white_keys()[i].center().x(), 160); };
    QTest::mousePress(&keyboard, Qt::LeftButton, Qt::NoModifier, low(1));
    EXPECT_EQ(Last(on), 55);
    // A move during a drag has no button of its own, only the left button in the held state.
    QMouseEvent move(QEvent::MouseMove, low(2), keyboard.mapToGlobal(low(2)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&keyboard, &move);
    EXPECT_EQ(Last(off), 55);
    EXPECT_EQ(Last(on), 57);
    QMouseEvent outer(QEvent::MouseMove, low(12), keyboard.mapToGlobal(low(12)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&keyboard, &outer);
    EXPECT_EQ(off.count(), 1);
    QTest::mouseRelease(&keyboard, Qt::LeftButton, Qt::NoModifier, low(12));
    EXPECT_EQ(Last(off), 57);

    // The outermost key plays nothing.
    on.clear();
    QTest::mouseClick(&keyboard, Qt::LeftButton, Qt::NoModifier, low(0));
    EXPECT_TRUE(on.isEmpty());
}

TEST_F(KeyboardPianoTest, CloseHidesAndAnnouncesIt) {
    QSignalSpy hidden(&keyboard, &KeyboardPiano::KeyboardHide);
    keyboard.CloseKeyboard();
    EXPECT_FALSE(keyboard.isVisible());
    EXPECT_EQ(hidden.count(), 1);
}

}  // namespace
}  // namespace zerlin::test
