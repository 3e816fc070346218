/*
 * Checks the piano key column: the text and scale degree worked out for a pitch, and which keys it
 * shows as held or hovered. Labels are tested as plain static functions from a table. The other
 * tests drive a live view through MIDI signals, direct calls and mouse events, then read the
 * column's state or its painted pixels.
 */
#include <QPainter>

#include "view/piano/piano_fixture.h"
#include "view/piano/piano_roll_widget.h"

namespace zerlin::test {
namespace {

// The expected value is text in both modes, so names and degrees share one table.
struct KeyCase {
    int pitch;
    const char* key_signature;  // null: the note name
    const char* expected;       // a name, or a degree ("-1" for none)
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a failing case; the null
// check matters because streaming a null char pointer is undefined.
void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.pitch << " " << (c.key_signature != nullptr ? c.key_signature : "name") << " -> " << c.expected;
}

class KeyLabelTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyLabelTest, NamesAndDegrees) {
    const KeyCase& c = GetParam();
    const QString got = c.key_signature == nullptr
                            ? PianoRollWidget::NoteName(c.pitch)
                            : QString::number(PianoRollWidget::ScaleDegree(c.pitch, QString::fromUtf8(c.key_signature)));
    EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.pitch << " " << (c.key_signature ? c.key_signature : "");
}

// Degrees count from the tonic in any octave: in G major 67 is 1, and 66, a semitone below, is 7.
// Pitches outside the scale give -1, "-" counts as C major, and the unknown tonic H gives -1 too.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyLabelTest,
    ::testing::Values(KeyCase{60, nullptr, "C4"}, KeyCase{0, nullptr, "C-1"}, KeyCase{127, nullptr, "G9"},
                      KeyCase{61, nullptr, "C#4"}, KeyCase{67, "G大调", "1"}, KeyCase{69, "G大调", "2"},
                      KeyCase{71, "G大调", "3"}, KeyCase{72, "G大调", "4"}, KeyCase{74, "G大调", "5"},
                      KeyCase{76, "G大调", "6"}, KeyCase{66, "G大调", "7"}, KeyCase{65, "G大调", "-1"},
                      KeyCase{70, "G大调", "-1"}, KeyCase{69, "A小调", "1"}, KeyCase{72, "A小调", "3"},
                      KeyCase{67, "A小调", "7"}, KeyCase{70, "A小调", "-1"}, KeyCase{61, "A小调", "-1"},
                      KeyCase{62, "-", "2"}, KeyCase{60, "-", "1"}, KeyCase{61, "-", "-1"},
                      KeyCase{63, "E♭大调", "1"}, KeyCase{60, "H大调", "-1"}));

using KeyColumnTest = PianoFixture;

// The second press of 60 adds no entry, so a single release is enough to remove it.
TEST_F(KeyColumnTest, MidiKeysAreHeldOnceAndARecordingChangeClearsThem) {
    PianoRollWidget* column = view->GetKeyColumn();
    AudioControl* transport = AudioControl::GetInstance();
    emit transport->MidiInput(60, true);
    emit transport->MidiInput(60, true);
    emit transport->MidiInput(64, true);
    EXPECT_EQ(column->held_keys(), (QList<int>{60, 64}));
    EXPECT_EQ(column->hover_key(), -1);
    emit transport->MidiInput(60, false);
    EXPECT_EQ(column->held_keys(), QList<int>{64});
    column->SetHoverKey(50);
    emit transport->MidiRecordStatus(AudioControl::kRecordStarted);
    EXPECT_TRUE(column->held_keys().isEmpty());
    EXPECT_EQ(column->hover_key(), -1);
}

TEST_F(KeyColumnTest, HighlightTakesTheTrackColourOrOrangeWithoutOne) {
    PianoRollWidget* column = view->GetKeyColumn();
    // A point inside the white key C4 right of the black keys.
    const double w = 19.0 * 12 / 7;
    // Seven white keys span twelve 19-pixel rows, and C4 is white key 35 from the bottom, so 35.5
    // widths up is its middle: y = 2432 - 1156.3, cut to 1275.
    const QPoint c4(70, static_cast<int>(128 * 19 - 35.5 * w));
    column->SetHoverKey(60);
    EXPECT_EQ(column->grab().toImage().pixelColor(c4), QColor(0xEC, 0x8E, 0x59));
    Open(pattern_a);
    column->SetHoverKey(60);
    EXPECT_EQ(column->grab().toImage().pixelColor(c4), QColor(0x50, 0xB9, 0xFA));
    column->SetHoverKey(62);
    // With the hover moved to 62, C4 loses the track colour.
    EXPECT_EQ(column->grab().toImage().pixelColor(c4), QColor(0xBD, 0xBE, 0xBF));
}

TEST_F(KeyColumnTest, PointerOverTheViewHighlightsTheKeyUnderIt) {
    Open(pattern_a);
    SendMouse(viewport(), QEvent::MouseMove, At(kPatternStart + 500, 67), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(view->GetKeyColumn()->hover_key(), 67);
    // The leave event goes to the view itself, while the move went to its viewport.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    EXPECT_EQ(view->GetKeyColumn()->hover_key(), -1);
    // Scrolling afterwards must not bring back the key under the pointer's last place.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 40);
    EXPECT_EQ(view->GetKeyColumn()->hover_key(), -1);
}

}  // namespace
}  // namespace zerlin::test
