/*
 * Checks the pop-up that announces downloaded messages, first its list and then its window.
 * NotificationEntries turns file names into messages, joining a text with its picture, and keeps a
 * current position that Next, Previous and RemoveCurrent move. The window tests write message
 * files into a temporary data folder, show them through ShowMessages and click the real buttons
 * and labels. What they compare is the label texts, the signals openRequested and closed, and
 * whether the window is visible.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "online/message_notification.h"
#include "online/messages.h"
#include "support/files.h"
#include "support/qt_printers.h"
#include "support/temp_season.h"

namespace ovilar {
namespace {

// A picture is dropped when a text with the same base name exists, in whichever order they come
// and regardless of upper and lower case. B_0_2.png has no text and is kept. Exact duplicates
// collapse into one, but an .rtf and a .txt of the same name remain two messages.
TEST(NotificationEntries, ATextAndItsPictureAreOneMessage) {
    const struct {
        QStringList given;
        QStringList offered;
    } cases[] = {
        {{"A_0_1.rtf", "A_0_1.png", "B_0_2.png", "C_0_3.rtf"},
         {"A_0_1.rtf", "B_0_2.png", "C_0_3.rtf"}},
        {{"A_0_1.png", "A_0_1.rtf"}, {"A_0_1.rtf"}},
        {{"A_0_1.PNG", "a_0_1.Rtf"}, {"a_0_1.Rtf"}},
        {{"A_0_1.rtf", "A_0_1.rtf", "A_0_1.txt"}, {"A_0_1.rtf", "A_0_1.txt"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.join(QLatin1Char(' ')).toStdString());
        NotificationEntries entries;
        entries.Add(c.given);
        EXPECT_EQ(entries.entries(), c.offered);
        // The first message is current after filling; an empty list has position -1.
        EXPECT_EQ(entries.position(), c.offered.isEmpty() ? -1 : 0);
    }

    // A text arriving after its picture takes the picture's place.
    NotificationEntries entries;
    // The second Add works on the list left by the first: A_0_1.rtf replaces its picture at index
    // 0 instead of going to the end, and B_0_2.png is dropped because its text is already there.
    entries.Add({"A_0_1.png", "B_0_2.rtf"});
    entries.Add({"A_0_1.rtf", "B_0_2.png"});
    EXPECT_EQ(entries.entries(), (QStringList{"A_0_1.rtf", "B_0_2.rtf"}));
}

// Stepping past either end leaves the position where it is, so three Next calls from message 1 of
// 3 stop at 3. Removing keeps the position on a remaining entry until the list is empty, when
// current() gives an empty string.
TEST(NotificationEntries, WalksAndRemovesWithoutLeavingTheList) {
    NotificationEntries entries;
    EXPECT_TRUE(entries.positionText().isEmpty());
    entries.Add({"A_0_1.rtf", "B_0_2.rtf", "C_0_3.rtf"});
    EXPECT_EQ(entries.positionText(), QStringLiteral("Nachricht 1 von 3"));
    EXPECT_FALSE(entries.hasPrevious());
    entries.Previous();
    EXPECT_EQ(entries.current(), QStringLiteral("A_0_1.rtf"));
    entries.Next();
    entries.Next();
    entries.Next();
    EXPECT_EQ(entries.positionText(), QStringLiteral("Nachricht 3 von 3"));
    EXPECT_FALSE(entries.hasNext());

    entries.RemoveCurrent();  // the last one: the one before becomes current
    EXPECT_EQ(entries.current(), QStringLiteral("B_0_2.rtf"));
    EXPECT_EQ(entries.positionText(), QStringLiteral("Nachricht 2 von 2"));
    entries.Previous();
    entries.RemoveCurrent();  // the first one: the one after it becomes current
    EXPECT_EQ(entries.current(), QStringLiteral("B_0_2.rtf"));
    EXPECT_EQ(entries.positionText(), QStringLiteral("Nachricht 1 von 1"));
    entries.RemoveCurrent();
    EXPECT_TRUE(entries.isEmpty());
    EXPECT_TRUE(entries.current().isEmpty());
}

// Gives each test a fresh data folder with three message files and a window that is not yet shown.
// The files make two messages, since Info_0_1 exists as text and picture.
class MessageNotificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so no test works on a missing
        // folder.
        ASSERT_TRUE(QDir().mkpath(MessageFolder()));
        for (const char* name : {"Info_0_1.rtf", "Info_0_1.png", "Verein_123_2.rtf"})
            writeMessage(QString::fromLatin1(name));
        QFile text(QDir(MessageFolder()).filePath(QStringLiteral("Info_0_1.rtf")));
        // setFileTime needs an open file, and ReadWrite opens it without emptying it. The fixed
        // time is what lbDatum must show later as "01.03.2026 14:05:09".
        ASSERT_TRUE(text.open(QIODevice::ReadWrite));
        ASSERT_TRUE(text.setFileTime(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9)),
                                     QFileDevice::FileModificationTime));
    }

    // The picture gets the same RTF bytes as the texts; no test here looks at a file's content.
    void writeMessage(const QString& name) {
        test::writeBytes(QDir(MessageFolder()).filePath(name), "{\\rtf1 x\\par}");
    }

    // Waits until the window is really on screen, because geometry and mouse clicks mean little
    // before that. A failed ASSERT returns only from this helper and not from the test.
    void showThree() {
        notification.ShowMessages({"Info_0_1.rtf", "Info_0_1.png", "Verein_123_2.rtf"});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&notification));
    }

    // Declared before notification, so the folder is set up before the window is built and is
    // removed after the window is destroyed.
    test::TempDataDir home;
    MessageNotification notification;
};

// The corner is measured against availableGeometry, which leaves out task bars and docks. The
// window must lie wholly inside it with a gap of at most 16 pixels to the right and to the bottom.
TEST_F(MessageNotificationTest, AppearsInTheBottomRightCornerOnTopAndFadesIn) {
    showThree();
    ASSERT_TRUE(notification.isVisible());
    const Qt::WindowFlags flags = notification.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));

    const QRect screen = notification.screen()->availableGeometry();
    const QRect window = notification.frameGeometry();
    EXPECT_TRUE(screen.contains(window));
    EXPECT_LE(screen.right() - window.right(), 16);
    EXPECT_LE(screen.bottom() - window.bottom(), 16);
    EXPECT_LT(window.width(), screen.width() / 2);

    EXPECT_EQ(notification.fadeIn->propertyName(), QByteArray("windowOpacity"));
    // The animation runs in the event loop, so the test has to wait for full opacity instead of
    // reading it once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notification.windowOpacity() == 1.0; }, 10000));

    EXPECT_EQ(notification.btNaechste->toolTip(), QStringLiteral("Nächste Nachricht anzeigen"));
    EXPECT_EQ(notification.btVorherige->toolTip(), QStringLiteral("Vorherige Nachricht anzeigen"));
    EXPECT_EQ(notification.btSchliessen->toolTip(), QStringLiteral("Benachrichtigung schliessen"));
    EXPECT_EQ(notification.btLoeschen->toolTip(), QStringLiteral("Löschen"));
}

// Moving updates the labels and the buttons together: Previous is disabled on the first message
// and Next on the last, which with two messages means one of them is off at each step.
TEST_F(MessageNotificationTest, ButtonsWalkThroughTheMessages) {
    showThree();
    // The text and its picture are one message.
    EXPECT_EQ(notification.lbPosition->text(), QStringLiteral("Nachricht 1 von 2"));
    EXPECT_EQ(notification.lbName->text(), QStringLiteral("Info_0_1.rtf"));
    EXPECT_EQ(notification.lbDatum->text(), QStringLiteral("01.03.2026 14:05:09"));
    EXPECT_FALSE(notification.btVorherige->isEnabled());

    QTest::mouseClick(notification.btNaechste, Qt::LeftButton);
    EXPECT_EQ(notification.lbPosition->text(), QStringLiteral("Nachricht 2 von 2"));
    EXPECT_EQ(notification.lbName->text(), QStringLiteral("Verein_123_2.rtf"));
    EXPECT_FALSE(notification.btNaechste->isEnabled());
    EXPECT_TRUE(notification.btVorherige->isEnabled());

    QTest::mouseClick(notification.btVorherige, Qt::LeftButton);
    EXPECT_EQ(notification.lbPosition->text(), QStringLiteral("Nachricht 1 von 2"));
    EXPECT_EQ(notification.lbName->text(), QStringLiteral("Info_0_1.rtf"));
}

// Clicks on the name and on the date both ask for the message that is current at that moment, so
// after Next the second signal carries Verein_123_2.rtf. A right click asks for nothing, and
// opening leaves the window in place.
TEST_F(MessageNotificationTest, ALeftClickOnTheMessageAsksToOpenIt) {
    showThree();
    QSignalSpy opened(&notification, &MessageNotification::openRequested);
    QTest::mouseClick(notification.lbName, Qt::RightButton);
    EXPECT_EQ(opened.count(), 0);

    QTest::mouseClick(notification.lbName, Qt::LeftButton);
    QTest::mouseClick(notification.btNaechste, Qt::LeftButton);
    QTest::mouseClick(notification.lbDatum, Qt::LeftButton);
    // Stops the test if a signal is missing, since the lines below index into the spy.
    ASSERT_EQ(opened.count(), 2);
    EXPECT_EQ(opened[0][0].toString(), QStringLiteral("Info_0_1.rtf"));
    EXPECT_EQ(opened[1][0].toString(), QStringLiteral("Verein_123_2.rtf"));
    EXPECT_TRUE(notification.isVisible());
}

// Deleting the first of two messages moves the second one up to "1 von 1" without closing.
// Deleting that one empties the list, which hides the window and emits closed once.
TEST_F(MessageNotificationTest, DeletingTakesTheMessageOffTheListAndTheLastOneCloses) {
    showThree();
    QSignalSpy closed(&notification, &MessageNotification::closed);
    QTest::mouseClick(notification.btLoeschen, Qt::LeftButton);
    EXPECT_EQ(notification.lbPosition->text(), QStringLiteral("Nachricht 1 von 1"));
    EXPECT_EQ(notification.lbName->text(), QStringLiteral("Verein_123_2.rtf"));
    EXPECT_TRUE(notification.isVisible());
    EXPECT_EQ(closed.count(), 0);

    QTest::mouseClick(notification.btLoeschen, Qt::LeftButton);
    EXPECT_FALSE(notification.isVisible());
    EXPECT_EQ(closed.count(), 1);
    // The program never deletes a message file.
    for (const char* name : {"Info_0_1.rtf", "Info_0_1.png", "Verein_123_2.rtf"})
        EXPECT_TRUE(QFile::exists(QDir(MessageFolder()).filePath(QString::fromLatin1(name))))
            << name;
}

// An empty list must not bring up the window, nor emit closed: the count of 1 further down
// includes that call. Closing a window that is already hidden adds no second signal.
TEST_F(MessageNotificationTest, ClosingSaysSoOnceAndTheNextDownloadStartsAfresh) {
    QSignalSpy closed(&notification, &MessageNotification::closed);
    notification.ShowMessages({});
    EXPECT_FALSE(notification.isVisible());

    showThree();
    QTest::mouseClick(notification.btSchliessen, Qt::LeftButton);
    EXPECT_FALSE(notification.isVisible());
    EXPECT_EQ(closed.count(), 1);
    notification.close();
    EXPECT_EQ(closed.count(), 1);

    notification.ShowMessages({"Verein_123_2.rtf"});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&notification));
    // Had the list from before the closing survived, the label would count two messages here
    // instead of one.
    EXPECT_EQ(notification.lbPosition->text(), QStringLiteral("Nachricht 1 von 1"));
    EXPECT_EQ(notification.lbName->text(), QStringLiteral("Verein_123_2.rtf"));
}

}  // namespace
}  // namespace ovilar
