// The update dialog of a program update, used with the keyboard only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "online/update_window.h"
#include "support/files.h"
#include "support/modal.h"
#include "support/online_peers.h"
#include "support/scripted_interaction.h"
#include "update_packages.h"

namespace ovilar {
namespace {

using namespace test;

// The same name serves as the path on the server, as the name the signature is made for and as the
// offered file. Its version matches the one given to PackageUpdate.
const QString kPackage = QStringLiteral("4.14.0.0.zip");

// Sets up an installed old program, and a server that offers a signed package with the new one.
// Every test gets its own fixture, so folders, keys and recorded messages are not shared between
// tests.
class UpdateWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.running());
        writeBytes(program_.filePath(QStringLiteral("ovilar")), "old program");
        const QString local = packages_.filePath(kPackage);
        writeZip(local, {{QStringLiteral("ovilar"), "new program"}});
        server_.put(QStringLiteral("downloads/quenry/") + kPackage, readBytes(local));
        // The signature covers the local zip under its package name and is made with the key pair
        // whose public half makeUpdate passes on, so the package is valid unless a test replaces
        // this file.
        server_.put(QStringLiteral("downloads/quenry/") + kPackage + QStringLiteral(".sig"),
                    signatureFor(office_, local, kPackage));
    }
    PackageUpdate makeUpdate() {
        return PackageUpdate(
            {program_.path(), QStringLiteral("ovilar"), QStringLiteral("4.14.0.0")},
            office_.publicKey, LeagueFtpAccount(server_.ftpPort()), kProgramUpdateFtpFolder);
    }
    // The size is read from the file on the server, so the offer agrees with what will be
    // downloaded.
    QList<UpdateFile> offer() const {
        return {
            {kPackage, QStringLiteral("01.12.2026"),
             readBytes(server_.root() + QStringLiteral("/downloads/quenry/") + kPackage).size()}};
    }

    LeagueServerPeer server_{{}, {}, kLeagueFtpUser, kLeagueFtpPassword};
    UpdateKeyPair office_ = GenerateUpdateKeyPair();
    QTemporaryDir program_;
    // Keeps the local zip after SetUp, because the refused package test signs the same file again
    // with another key.
    QTemporaryDir packages_;
    // Records the notices, errors and questions by kind and answers the questions from a prepared
    // list, so no message box waits for a user.
    ScriptedInteraction interaction_;
};

// Enter starts the update; the closing notice follows and the dialog closes as accepted.
TEST_F(UpdateWindowTest, EnterInstallsTheVerifiedProgramUpdate) {
    PackageUpdate update = makeUpdate();
    bool accepted = false;
    // Registered beforehand because ShowUpdateDialog returns only when the dialog has closed, so
    // the keys have to come from inside that call.
    whenShown<TfrUpdate>([](TfrUpdate& dialog) {
        EXPECT_EQ(dialog.sgFiles->rowCount(), 1);
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    accepted = ShowUpdateDialog(nullptr, update, offer());
    EXPECT_TRUE(accepted);
    EXPECT_EQ(readBytes(program_.filePath(QStringLiteral("ovilar"))), "new program");
    // The replaced program stays next to the new one, with an underscore added to its name.
    EXPECT_EQ(readBytes(program_.filePath(QStringLiteral("ovilar_"))), "old program");
    ASSERT_EQ(interaction_.texts(QStringLiteral("info")).size(), 1);
    EXPECT_TRUE(
        interaction_.texts(QStringLiteral("info"))
            .constFirst()
            .startsWith(QStringLiteral("Das Update wurde erfolgreich durchgeführt und\r\n")));
}

// A refused signature is shown and the dialog stays open for another try or Escape.
TEST_F(UpdateWindowTest, ARefusedPackageIsShownAndEscapeCloses) {
    // Replaces the valid signature from SetUp. Zip and name stay the same and only the signing key
    // differs, so the refusal can come only from the key check.
    server_.put(QStringLiteral("downloads/quenry/") + kPackage + QStringLiteral(".sig"),
                signatureFor(GenerateUpdateKeyPair(), packages_.filePath(kPackage), kPackage));
    PackageUpdate update = makeUpdate();
    whenShown<TfrUpdate>([this](TfrUpdate& dialog) {
        QTest::keyClick(&dialog, Qt::Key_Return);
        // The wait keeps processing events, so the download and the check go on while this
        // callback is still running.
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !interaction_.texts("error").isEmpty(); }, 30000));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.tbUpdate->isEnabled());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_FALSE(ShowUpdateDialog(nullptr, update, offer()));
    EXPECT_TRUE(interaction_.texts("error").constFirst().contains(
        QStringLiteral("keine gültige Unterschrift")));
    EXPECT_EQ(readBytes(program_.filePath(QStringLiteral("ovilar"))), "old program");
    // Without this file the old program was never moved aside, so the refusal came before the
    // installation touched anything.
    EXPECT_FALSE(QFile::exists(program_.filePath(QStringLiteral("ovilar_"))));
}

// A refused login shows the server's answer, never "Transfer complete.".
TEST_F(UpdateWindowTest, ARefusedLoginShowsTheServersAnswer) {
    // Built by hand instead of with makeUpdate because the account needs a wrong password.
    PackageUpdate update(
        {program_.path(), QStringLiteral("ovilar"), QStringLiteral("4.14.0.0")}, office_.publicKey,
        LeagueFtpAccount(server_.ftpPort(), QStringLiteral("falsch")), kProgramUpdateFtpFolder);
    whenShown<TfrUpdate>([this](TfrUpdate& dialog) {
        QTest::keyClick(&dialog, Qt::Key_Return);
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !interaction_.texts("error").isEmpty(); }, 30000));
        // 530 is the FTP reply for a login that failed. The status line must still show it after
        // the error was reported.
        EXPECT_TRUE(dialog.sbStatus->text().startsWith(QStringLiteral("S: 530")))
            << dialog.sbStatus->text().toStdString();
        // The password must not show up in the status line, which displays the FTP dialogue.
        EXPECT_FALSE(dialog.sbStatus->text().contains(QStringLiteral("falsch")));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_FALSE(ShowUpdateDialog(nullptr, update, offer()));
    // Compares the whole list, so a second error message would fail the test too.
    EXPECT_EQ(interaction_.texts("error"),
              QStringList{
                  QStringLiteral("Der FTP-Server 127.0.0.1 hat die Anmeldung als rwk abgelehnt.")});
}

// Closing the dialog (Escape, the close button) while the update runs asks first: "Nein" keeps
// it running to its end, "Ja" ends it and closes, and nothing of it is installed.
TEST_F(UpdateWindowTest, ClosingWhileTheUpdateRunsAsksFirst) {
    const QString question = QStringLiteral("Das Update läuft noch. Soll es abgebrochen werden?");
    for (const Interaction::Answer answer : {Interaction::Answer::No, Interaction::Answer::Yes}) {
        const bool stop = answer == Interaction::Answer::Yes;
        SCOPED_TRACE(stop ? "Ja" : "Nein");
        // Both answers run in one fixture, and the first pass installs the new program. The old
        // program, the missing backup and the empty message list are therefore restored before
        // each pass.
        writeBytes(program_.filePath(QStringLiteral("ovilar")), "old program");
        QFile::remove(program_.filePath(QStringLiteral("ovilar_")));
        interaction_.entries.clear();
        interaction_.answers = {answer};
        PackageUpdate update = makeUpdate();
        whenShown<TfrUpdate>([&](TfrUpdate& dialog) {
            QTest::keyClick(&dialog, Qt::Key_Return);
            // Escape asks only while an update is running, so this must hold before the key is
            // sent.
            ASSERT_TRUE(update.busy());
            QTest::keyClick(&dialog, Qt::Key_Escape);
            EXPECT_EQ(interaction_.texts(QStringLiteral("ask")), QStringList{question});
            // After No the dialog stays open and closes by itself once the update is done. After
            // Yes it is gone at once.
            EXPECT_EQ(dialog.isVisible(), !stop);
        });
        // No lets the update finish, so the dialog ends as accepted and returns true. Yes returns
        // false.
        EXPECT_EQ(ShowUpdateDialog(nullptr, update, offer()), !stop);
        if (stop) {
            // The dialog may close before the cancelled update has wound down, so events are
            // processed for up to 10 seconds until it is idle.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !update.busy(); }, 10000));
        }
        EXPECT_FALSE(update.busy());
        EXPECT_EQ(readBytes(program_.filePath(QStringLiteral("ovilar"))),
                  stop ? "old program" : "new program");
    }
}

}  // namespace
}  // namespace ovilar
