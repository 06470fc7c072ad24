/*
 * Drives the shared widgets and dialogs through real Qt events and compares what they show and
 * return. The dialog calls block in their own modal event loop, so a test first arms OnNextModal
 * with a callback and only then opens the dialog. The callback runs inside that loop, copies what
 * it sees into locals of the test and closes the window; the checks on those locals follow once
 * the blocking call has returned. Tests that replace the process-wide interaction or the busy
 * cursor hook undo that before they end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <climits>
#include <functional>
#include <memory>
#include <optional>

#include "common/inputnumberdlg.h"
#include "common/messagebox_interaction.h"
#include "common/numedit.h"
#include "common/platform.h"
#include "common/theme_icon.h"
#include "common/utils.h"

using namespace ovilar;

namespace {

QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Runs `answer` on the next modal window as soon as it is shown; a window that nobody answers
// within five seconds is closed so that a broken test fails instead of hanging.
void OnNextModal(std::function<void(QWidget*)> answer) {
    // The timer has no parent and lives on the heap because this function returns before the first
    // tick; it deletes itself once it has done its work.
    auto* timer = new QTimer;
    // The count is shared through a pointer because a lambda that is not mutable cannot change a
    // value it captured by copy.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        // Ticks are counted only while no modal window is up. At 10 ms each, the 500th tick comes
        // after about five seconds, fails this condition and goes on to record the failure.
        if (!modal && ++*ticks < 500)
            return;
        // Stopped before the answer runs: key presses and clicks may process events, and another
        // tick would then answer the same window twice. The deletion is deferred because this code
        // runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        if (modal)
            answer(modal);
        else
            ADD_FAILURE() << "no modal window appeared";
    });
    timer->start(10);
}

// The texts are sorted so that a comparison does not depend on the order in which the box lists
// its buttons. Expected lists must be sorted too, "Abbrechen" before "OK".
QStringList ButtonTexts(QMessageBox* box) {
    QStringList texts;
    for (QAbstractButton* b : box->buttons())
        texts << b->text();
    texts.sort();
    return texts;
}

}  // namespace

// --- TNumEdit ---------------------------------------------------------------------------------

TEST(TNumEdit, ReadingNumberRepairsTextThatIsNoInteger) {
    // Reading number() can change the field: text that does not parse as an int is replaced by
    // "0", while text that parses stays as typed, even with blanks around it.
    struct Case {
        const char* text;
        int number;
        const char* textAfter;
    };
    // The last two rows sit on both sides of the int limit: 2147483647 is still read, 2147483648
    // is one too many and becomes 0.
    const Case cases[] = {
        {"123", 123, "123"},    {"-5", -5, "-5"},
        {" 42 ", 42, " 42 "},   {"abc", 0, "0"},
        {"", 0, "0"},           {"12.5", 0, "0"},
        {"2147483648", 0, "0"}, {"2147483647", INT_MAX, "2147483647"},
    };
    TNumEdit edit;
    for (const Case& c : cases) {
        edit.setText(U(c.text));
        // The number has to be read before the text is compared, since it is the reading that
        // repairs the text.
        EXPECT_EQ(edit.number(), c.number) << c.text;
        EXPECT_EQ(edit.text(), U(c.textAfter)) << c.text;
    }
}

TEST(TNumEdit, NumberIsAPropertyShownAsDecimalText) {
    TNumEdit edit;
    EXPECT_EQ(edit.text(), QStringLiteral("0"));
    // setProperty returns true only for a property declared in the class, so this also catches a
    // renamed or dropped declaration, which would otherwise just create a dynamic property.
    EXPECT_TRUE(edit.setProperty("Number", -42));
    EXPECT_EQ(edit.text(), QStringLiteral("-42"));
    edit.setText(QStringLiteral("x"));
    EXPECT_EQ(edit.property("Number").toInt(), 0);
    EXPECT_EQ(edit.text(), QStringLiteral("0"));
}

// --- TfrInputNumberDlg ------------------------------------------------------------------------

TEST(TfrInputNumberDlg, LayoutOfHeadingFieldAndButtons) {
    TfrInputNumberDlg dialog;
    dialog.setPrompt(QStringLiteral("Geben Sie die Schusszahl ein"));
    dialog.show();
    // Positions and sizes are compared only after the window is on screen, because a layout need
    // not have placed its widgets before that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());  // fixed size
    EXPECT_EQ(dialog.laPrompt->objectName(), QStringLiteral("laPrompt"));
    EXPECT_EQ(dialog.laPrompt->width(), dialog.width());
    EXPECT_EQ(dialog.laPrompt->y(), 0);
    EXPECT_TRUE(dialog.laPrompt->font().underline());
    EXPECT_TRUE(dialog.laPrompt->autoFillBackground());
    EXPECT_EQ(dialog.laPrompt->palette().color(QPalette::Window), QColor(Qt::white));

    // A QSpinBox accepts only 0 to 99 unless told otherwise; the full int range lets negative and
    // large numbers through.
    EXPECT_EQ(dialog.seValue->minimum(), INT_MIN);
    EXPECT_EQ(dialog.seValue->maximum(), INT_MAX);
    // Starting below the bottom edge of the heading means that the two do not overlap; the buttons
    // are held against the field in the same way.
    EXPECT_GT(dialog.seValue->y(), dialog.laPrompt->geometry().bottom());

    EXPECT_EQ(dialog.btOK->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.btCancel->text(), QStringLiteral("Abbrechen"));
    EXPECT_TRUE(dialog.btOK->isDefault());
    // Bottom right, OK before Cancel.
    EXPECT_LT(dialog.btOK->x(), dialog.btCancel->x());
    EXPECT_GT(dialog.btCancel->x(), dialog.width() / 2);
    EXPECT_GT(dialog.btOK->y(), dialog.seValue->geometry().bottom());
    EXPECT_EQ(dialog.btOK->y(), dialog.btCancel->y());
}

// The typed number reaches the caller's variable even on Cancel: the second case returns false and
// still changes 40 to -3. A caller that wants to drop the input must go by the return value, not
// by an unchanged number.
TEST(TfrInputNumberDlg, ValueComesBackOnOkAndOnCancel) {
    struct Case {
        bool pressOk;
        const char* typed;
        int value;
    };
    const Case cases[] = {{true, "17", 17}, {false, "-3", -3}};
    for (const Case& c : cases) {
        QString title, prompt;
        OnNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<TfrInputNumberDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            prompt = dialog->laPrompt->text();
            EXPECT_EQ(dialog->seValue->value(), 40);
            // With the old number selected, the typed keys replace it; otherwise "17" would be
            // inserted into the text "40".
            dialog->seValue->selectAll();
            // Typed but not confirmed with Enter or by leaving the field.
            QTest::keyClicks(dialog->seValue, QString::fromLatin1(c.typed));
            (c.pressOk ? dialog->btOK : dialog->btCancel)->click();
        });
        // The variable works in both directions: its 40 is the number the dialog opens with, which
        // the callback checks, and the result overwrites it.
        int value = 40;
        EXPECT_EQ(TfrInputNumberDlg::run(QStringLiteral("Titel"), QStringLiteral("Frage"), value),
                  c.pressOk);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(title, QStringLiteral("Titel"));
        EXPECT_EQ(prompt, QStringLiteral("Frage"));
    }
}

// --- MessageBoxInteraction --------------------------------------------------------------------

TEST(MessageBoxInteraction, NoticesArePlainBoxesCaptionedOvilar) {
    struct Case {
        std::function<void(MessageBoxInteraction&)> show;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {[](MessageBoxInteraction& p) { p.showInfo(U("Keine Meldung ausgewählt")); },
         QMessageBox::NoIcon},
        {[](MessageBoxInteraction& p) { p.showMessage(U("Keine Meldung ausgewählt")); },
         QMessageBox::NoIcon},
        {[](MessageBoxInteraction& p) { p.showError(U("Keine Meldung ausgewählt")); },
         QMessageBox::Critical},
    };
    for (const Case& c : cases) {
        // Starts with an icon that no case expects, so the comparison fails if the callback never
        // got to fill it in.
        QMessageBox::Icon icon = QMessageBox::Warning;
        QString caption, text;
        QStringList buttons;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            icon = box->icon();
            caption = box->windowTitle();
            text = box->text();
            buttons = ButtonTexts(box);
            QTest::keyClick(box, Qt::Key_Return);
        });
        MessageBoxInteraction port;
        c.show(port);
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(caption, QStringLiteral("Ovilar"));
        EXPECT_EQ(text, U("Keine Meldung ausgewählt"));
        EXPECT_EQ(buttons, QStringList{QStringLiteral("OK")});
    }
}

// Each row names the buttons, the default, what the user does and the answer due. Enter follows
// the default, whichever it is, while Escape gives No or Cancel even where Yes or OK is the
// default.
TEST(MessageBoxInteraction, QuestionsOfferTheButtonsWithTheirDefault) {
    using A = Interaction::Answer;
    using B = Interaction::Buttons;
    enum class Act { Positive, Negative, Enter, Escape };
    struct Case {
        B buttons;
        A defaultAnswer;
        Act act;
        const char* defaultText;
        A expected;
    };
    const Case cases[] = {
        {B::YesNo, A::Yes, Act::Positive, "Ja", A::Yes},
        {B::YesNo, A::Yes, Act::Negative, "Ja", A::No},
        {B::YesNo, A::No, Act::Enter, "Nein", A::No},
        {B::YesNo, A::Yes, Act::Enter, "Ja", A::Yes},
        {B::YesNo, A::Yes, Act::Escape, "Ja", A::No},
        {B::OkCancel, A::Ok, Act::Enter, "OK", A::Ok},
        {B::OkCancel, A::Cancel, Act::Enter, "Abbrechen", A::Cancel},
        {B::OkCancel, A::Ok, Act::Escape, "OK", A::Cancel},
    };
    for (const Case& c : cases) {
        QString defaultText, caption;
        QStringList buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            icon = box->icon();
            buttons = ButtonTexts(box);
            // Without a default button the text stays empty, and the comparison below reports that
            // instead of the test crashing on a null pointer.
            defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            const bool yesNo = c.buttons == B::YesNo;
            switch (c.act) {
                case Act::Positive:
                    box->button(yesNo ? QMessageBox::Yes : QMessageBox::Ok)->click();
                    break;
                case Act::Negative:
                    box->button(yesNo ? QMessageBox::No : QMessageBox::Cancel)->click();
                    break;
                case Act::Enter:
                    QTest::keyClick(box, Qt::Key_Return);
                    break;
                case Act::Escape:
                    QTest::keyClick(box, Qt::Key_Escape);
                    break;
            }
        });
        MessageBoxInteraction port;
        EXPECT_EQ(port.ask(U("Wollen Sie die Meldung löschen?"), c.buttons, c.defaultAnswer),
                  c.expected);
        EXPECT_EQ(caption, QStringLiteral("Ovilar"));
        EXPECT_EQ(icon, QMessageBox::Question);
        EXPECT_EQ(defaultText, U(c.defaultText));
        const QStringList expectedButtons =
            c.buttons == B::YesNo ? QStringList{QStringLiteral("Ja"), QStringLiteral("Nein")}
                                  : QStringList{QStringLiteral("Abbrechen"), QStringLiteral("OK")};
        EXPECT_EQ(buttons, expectedButtons);
    }
}

TEST(MessageBoxInteraction, InputNumberShowsTheNumberDialog) {
    MessageBoxInteraction port;
    // InputNumber has no port parameter and goes through the installed interaction. The port is a
    // local object, so the previous one must be back in place before this test returns.
    Interaction* previous = setInteraction(&port);
    OnNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<TfrInputNumberDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->seValue->setValue(8);
        dialog->btOK->click();
    });
    int value = 10;
    EXPECT_EQ(InputNumber(U("Schusszahl der nächsten Scheibe bestimmen"),
                          QStringLiteral("Geben Sie die Schusszahl ein"), value),
              Interaction::Answer::Ok);
    EXPECT_EQ(value, 8);
    // Reached even when the cast check in the callback fails, because an ASSERT there leaves only
    // the lambda.
    setInteraction(previous);
}

TEST(MessageBoxInteraction, BusyCursorIsTheWaitCursorWhileWaiting) {
    InstallBusyCursor();
    // Stays empty when no override cursor is set, so a missing cursor shows up as a failed
    // comparison below.
    std::optional<Qt::CursorShape> during;
    {
        // The inner block ends the scope object's life; the wait cursor has to be there inside it
        // and gone after it.
        const BusyCursorScope busy;
        if (const QCursor* cursor = QApplication::overrideCursor())
            during = cursor->shape();
    }
    SetBusyCursorHook({});
    EXPECT_EQ(during, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtTexts, QtsOwnDialogsSpeakGerman) {
    // Comes before the button box is built, since the box fetches its button texts while it is
    // being made.
    ASSERT_TRUE(InstallQtGermanTexts()) << "Debian's qt6-translations-l10n is missing";
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Save);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("Speichern"));
}

TEST(ThemeIcon, EveryWindowGetsTheSameIcon) {
    // Qt's pixmap cache keeps the drawn pictures of every icon until it is full, keyed by the
    // icon: a window built anew must show the icons its predecessor showed, not fresh ones that
    // add a set of pictures per window.
    const struct {
        const char* name;
        QStyle::StandardPixmap fallback;
    } pictures[] = {
        {"application-exit", QStyle::SP_DialogCloseButton},
        {"network-connect", QStyle::SP_DialogYesButton},
        {"zoom-in", QStyle::SP_ArrowUp},
    };
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.name);
        const QIcon first = ThemeIcon(picture.name, picture.fallback);
        // A picture must come out even where the icon theme lacks the name, which is what the
        // fallback is for.
        ASSERT_FALSE(first.pixmap(16, 16).isNull());
        EXPECT_EQ(ThemeIcon(picture.name, picture.fallback).cacheKey(), first.cacheKey());
    }
    // Both calls pass the same fallback, so equal keys would mean that icons are told apart by the
    // fallback alone and not by their name.
    EXPECT_NE(ThemeIcon("zoom-in", QStyle::SP_ArrowUp).cacheKey(),
              ThemeIcon("zoom-out", QStyle::SP_ArrowUp).cacheKey());
}
