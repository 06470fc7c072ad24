/*
 * Sends reports from a test season to SMTP servers on loopback ports and checks four views of the
 * result: what the user was asked and told, what the server received, what the protocol recorded
 * and which reports the database marks as sent. The usual path is to add reports, point the main
 * and alternative server at a peer or an unused port, call open() and then Send(). The main
 * dividing line is whether a session came about: without one the alternative server is tried,
 * after that a failure is final. Dialogue texts pile up in the scripted user, so tables of cases
 * clear them before each send.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <memory>

#include "db/database_error.h"
#include "smtp_peer.h"
#include "support/files.h"
#include "support/scripted_interaction.h"
#include "support/small_disk.h"
#include "support/test_artifacts.h"
#include "support/test_passwords.h"
#include "transfer/report_sender.h"
#include "transfer_season.h"
#include "zip_entries.h"

using namespace ovilar;
using Answer = Interaction::Answer;

namespace {

// Shown when the main server gave no session, before the alternative one is tried. Its presence or
// absence among the infos is how the tests tell whether a fallback took place.
const QString kFallback = QStringLiteral(
    "Die Email konnte nicht über den Hauptserver versendet werden\r\n"
    "Es wird ein zweiter Versuch gestartet über den Alternativserver.");
// Follows kFallback when the alternative server fails too. It gives no specific cause; that has to
// be looked up in the protocol.
const QString kSecondFailure = QStringLiteral(
    "Die Email konnte auch nicht über den Alternativ-Server\r\n"
    "versendet werden. Der Verdacht liegt nahe, das an Ihr System\r\n"
    "das Versenden von POP3 Email an Port 25 nicht möglich ist.\r\n"
    "Firewall, Virenscanner?");
// In the USER:PASSWORD form the peer script takes. It has to match the user name and default
// password that setServer() writes, or the logins fail.
const QString kAccount = QStringLiteral("verein:") + test::kSmtpPassword;
// Also the question when nothing is chosen: the singular is for exactly one report, the plural for
// 0 as well as for 2 or more.
const QString kPlural = QStringLiteral("Wollen Sie die Ergebnismeldungen wirklich senden?");
const QString kSingular = QStringLiteral("Wollen Sie die Ergebnismeldung wirklich senden?");
// Starts with GueltigerBetreff from the settings. The test mail puts its own word in that place
// and keeps the rest; the two blanks before "Kreisliga" belong to the expected text.
const QString kSubject = QStringLiteral("RWK-Meldung,123,[RWK Luftgewehr  Kreisliga,4711,2016]");

// A report that passes the rules without a question, so a test can change one field and know which
// rule answers. The defaults give round 1 on 14 October 2016.
test::ReportInput Sendable(int round = 1, int day = 14) {
    test::ReportInput input;
    input.round = round;
    input.day = QDate(2016, 10, day);
    input.rows = test::ExampleRows();
    return input;
}

// GoogleTest builds a new fixture for each test, so database, settings and clock carry over only
// between the cases inside one test.
class TransferSending : public ::testing::Test {
protected:
    // Both servers start at ports where nothing listens, so a test that sets up just one of them
    // gets a refused connection from the other and no mail goes astray.
    TransferSending() : ini(QString(), QString(), securityKey()) {
        ini.GueltigerBetreff = QStringLiteral("RWK-Meldung");
        ini.GueltigerAbsenderEmail = QStringLiteral("verein@example.org");
        setServer(1, QStringLiteral("127.0.0.1"), test::UnusedPort());
        setServer(2, QStringLiteral("127.0.0.1"), test::UnusedPort());
        // Each transmission clears the protocol: the audit sees every line as it came.
        QObject::connect(&protocol, &SendProtocol::lineAppended, [](const QString& line) {
            test::KeepLineForAudit(QStringLiteral("Sendeprotokoll.txt"), line);
        });
    }

    // Number 1 is the main server, any other number the alternative one. Plain text is switched on
    // with each call, so a test that forbids it must change the setting afterwards. The
    // certificate settings are left as they are.
    void setServer(int number, const QString& host, int port,
                   const QString& password = test::kSmtpPassword,
                   const QString& to = QStringLiteral("ergebnisse@example.org")) {
        (number == 1 ? ini.QuenrySMTPServer : ini.QuenrySMTPServer2) = host;
        (number == 1 ? ini.QuenrySMTPPort : ini.QuenrySMTPPort2) = port;
        (number == 1 ? ini.QuenrySMTPTo : ini.QuenrySMTPTo2) = to;
        (number == 1 ? ini.QuenrySMTPUsername : ini.QuenrySMTPUsername2) = QStringLiteral("verein");
        (number == 1 ? ini.QuenrySMTPPasswort : ini.QuenrySMTPPasswort2) = password;
        // Most peers here speak plain SMTP; the cases of TLS say so.
        (number == 1 ? ini.QuenrySMTPKlartext : ini.QuenrySMTPKlartext2) = 1;
    }

    // Replaces the previous sender, so a reference from an earlier open() is dead after this call.
    // The limits are the one for connecting and the one for a reply, in seconds; a test that needs
    // others sets them on the returned sender, because they are overwritten here.
    ReportSender& open() {
        sender = std::make_unique<ReportSender>(club.season.dm, ini, protocol, clock);
        sender->Open();
        sender->context = club.context();
        sender->mail.timeouts = {5, 5};
        return *sender;
    }

    // COUNT(DISTINCT) skips NULL, so unsent reports do not count: three reports sent together give
    // 1.
    int distinctSendTimes() {
        return club.season
            .value(QStringLiteral("SELECT COUNT(DISTINCT GESENDET) FROM ERGEBNISMELDUNGHEADER"))
            .toInt();
    }
    // Built from the club's context, not the sender's, so it no longer fits once a test changes
    // the sender's folder.
    QString packagePath() { return TransferPackagePath(club.context()); }
    bool protocolHas(const QString& line) const { return protocol.lines().contains(line); }

    // Takes a report out again, so that the next case sends one of its own.
    void removeReport(int id) {
        // The rows go before the header they refer to by its id.
        club.season.dm.Execute(
            QStringLiteral("DELETE FROM ERGEBNISMELDUNG WHERE ERGEBNISHEADERID = :ID"),
            {{QStringLiteral("ID"), id}});
        club.season.dm.Execute(
            QStringLiteral("DELETE FROM ERGEBNISMELDUNGHEADER WHERE ERGEBNISHEADERID = :ID"),
            {{QStringLiteral("ID"), id}});
    }

    test::ClubSeason club;
    // Records each dialogue by kind and replies from `answers`. With none prepared a question
    // takes its default, which is to send for the first question and to stop for the team
    // questions.
    test::ScriptedInteraction ui;
    TdmINI ini;
    // A set time, so that the mail's date and the mark in the database can be compared exactly
    // with clock.now().
    TestClock clock{QDateTime(QDate(2026, 12, 16), QTime(21, 5, 30))};
    SendProtocol protocol;
    // Declared last and so destroyed first, while the season, settings, protocol and clock it was
    // built with still exist.
    std::unique_ptr<ReportSender> sender;
};

// The whole successful path in one test: questions, database marks, mail, package contents,
// protocol and signals. The other tests check only what differs from it.
TEST_F(TransferSending, ThreeReportsGoOutInOnePackageAndAreMarkedWithOneTime) {
    // Offering nothing but LOGIN fixes the login dialogue, so the protocol lines checked below are
    // predictable.
    test::SmtpPeer server({QStringLiteral("--account"), kAccount, QStringLiteral("--mechanisms"),
                           QStringLiteral("LOGIN")});
    setServer(1, QStringLiteral("127.0.0.1"), server.port());
    // Two reports share round 1 and the third is of round 2, which makes the file names collide
    // once.
    const QList<int> ids = {club.addReport(Sendable(1, 14)), club.addReport(Sendable(1, 15)),
                            club.addReport(Sendable(2, 28))};
    // The files are numbered from here in list order: 311, 312 and 313.
    club.setNextSendNumber(311);
    ReportSender& s = open();
    ASSERT_EQ(s.selectedReports(), ids) << "every unsent report is chosen at the start";
    // The spies have to be attached before Send(), since they record only what is emitted
    // afterwards.
    QSignalSpy status(&s, &ReportSender::statusCaption);
    QSignalSpy captions(&s, &ReportSender::progressCaption);
    QSignalSpy busyIndicator(&s, &ReportSender::busyIndicatorShown);

    s.Send();

    EXPECT_EQ(ui.texts("ask"), QStringList{kPlural});
    EXPECT_EQ(ui.texts("info"), QStringList());
    EXPECT_EQ(ui.texts("message"),
              QStringList{QStringLiteral("Die Meldungen wurden als Paket Erfolgreich gesendet.")});
    EXPECT_EQ(club.sentCount(), 3);
    // Together with the count of 3 this shows one time shared by the package, not one per report.
    EXPECT_EQ(distinctSendTimes(), 1);
    EXPECT_EQ(club.season.value(QStringLiteral("SELECT MAX(GESENDET) FROM ERGEBNISMELDUNGHEADER"))
                  .toDateTime(),
              clock.now())
        << "the reports are marked with the time of the send";
    // Sending also sets this flag. A report that carries it and is unsent again needs a remark
    // before it may go out, as AMessageRuleStopsTheSendAndNamesTheReport shows.
    EXPECT_EQ(club.season.value(QStringLiteral(
                  "SELECT COUNT(*) FROM ERGEBNISMELDUNGHEADER WHERE CHECKBEMERKUNG = 'J'")),
              3);
    EXPECT_EQ(s.qrOffenHeader.rowCount(), 0);
    EXPECT_EQ(club.folderEntries(), QStringList()) << "the package is deleted after the send";

    // Waits for one mail by default, because the peer is another process and its output may arrive
    // after Send() has returned.
    const QList<QJsonObject> mails = server.mails();
    ASSERT_EQ(mails.size(), 1);
    const QJsonObject mail = mails.first();
    EXPECT_EQ(mail[QStringLiteral("user")].toString(), QStringLiteral("verein"));
    EXPECT_EQ(mail[QStringLiteral("from")].toString(), QStringLiteral("verein@example.org"));
    EXPECT_EQ(mail[QStringLiteral("to")].toArray(),
              QJsonArray{QStringLiteral("ergebnisse@example.org")});
    EXPECT_EQ(mail[QStringLiteral("subject")].toString(), kSubject);
    EXPECT_EQ(QDateTime::fromString(mail[QStringLiteral("date")].toString(), Qt::RFC2822Date),
              clock.now());
    EXPECT_EQ(mail[QStringLiteral("body")].toString().trimmed(), QStringLiteral("Ergebnismeldung"));
    const QJsonArray attachments = mail[QStringLiteral("attachments")].toArray();
    ASSERT_EQ(attachments.size(), 1);
    const QJsonObject package = attachments.first().toObject();
    EXPECT_EQ(package[QStringLiteral("filename")].toString(), QStringLiteral("2016_123.zip"));
    EXPECT_EQ(package[QStringLiteral("encoding")].toString(), QStringLiteral("base64"));

    // The attachment holds, byte for byte, the files of the three reports in list order.
    const QMap<QString, test::ZipEntry> entries =
        test::ReadZipEntries(package[QStringLiteral("saved")].toString());
    // The last number is the round. The second report of round 1 would get the same name as the
    // first and therefore carries "(1)".
    const QStringList names = {QStringLiteral("2016_123_1.mld"),
                               QStringLiteral("2016_123_1(1).mld"),
                               QStringLiteral("2016_123_2.mld")};
    ASSERT_EQ(entries.size(), 3);
    // Each expected file is built anew from the database with its own number, so a swapped order
    // or a skipped number changes the bytes: the third report must have 311 + 2 = 313.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            entries.value(names[i]).bytes,
            FormatTransferFile(s.context, *ReadTransferReport(club.season.dm, ids[i]), 311 + i))
            << names[i].toStdString();

    // The protocol: the dialogue in order, and no secret in it.
    const QStringList lines = protocol.lines();
    // A missing line gives -1. As the first step must be at 0 and each later one higher, a step
    // that is absent fails the chain instead of passing unnoticed.
    const auto at = [&](const QString& line) { return lines.indexOf(line); };
    EXPECT_EQ(at(QStringLiteral("Verbindung hergestellt")), 0) << lines.join('\n').toStdString();
    EXPECT_LT(at(QStringLiteral("Verbindung hergestellt")), at(QStringLiteral("C: AUTH LOGIN")));
    EXPECT_LT(at(QStringLiteral("C: AUTH LOGIN")), at(QStringLiteral("Übertragung gestartet")));
    EXPECT_LT(at(QStringLiteral("Übertragung gestartet")),
              at(QStringLiteral("Übertragung beendet")));
    EXPECT_EQ(lines.last(), QStringLiteral("Verbindung beendet"));
    for (const QString& secret :
         {test::kSmtpPassword, QStringLiteral("ZGVtby1zbXRw"), QStringLiteral("dmVyZWlu")})
        EXPECT_FALSE(lines.join('\n').contains(secret)) << secret.toStdString();
    // AUTH LOGIN sends the user name and the password as two separate replies, and each appears as
    // a masked line.
    EXPECT_EQ(lines.count(QStringLiteral("C: ****")), 2);

    QStringList shown;
    for (const QList<QVariant>& signal : status)
        shown << signal.first().toString();
    EXPECT_EQ(shown,
              (QStringList{
                  QStringLiteral("Verbindung hergestellt"), QStringLiteral("Übertragung gestartet"),
                  QStringLiteral("Übertragung beendet"), QStringLiteral("Verbindung beendet")}));
    QStringList progress;
    for (const QList<QVariant>& signal : captions)
        progress << signal.first().toString();
    // The first caption shows the number of reports to check, the last the transmission; those
    // between may change without breaking the test, apart from the one named here.
    EXPECT_EQ(progress.first(), QStringLiteral("Prüfe Daten 3 Ergebnismeldungen"));
    EXPECT_TRUE(progress.contains(QStringLiteral("Erzeuge Dateien 3")));
    EXPECT_EQ(progress.last(), QStringLiteral("Meldungen werden übertragen"));
    // Shown once and hidden once: a missing second signal would leave the indicator standing after
    // the send.
    ASSERT_EQ(busyIndicator.size(), 2);
    EXPECT_TRUE(busyIndicator[0].first().toBool());
    EXPECT_FALSE(busyIndicator[1].first().toBool());
}

// Leaves the middle one of three reports chosen, so a send that ignored the choice and took the
// first or the last would be noticed.
TEST_F(TransferSending, OneChosenReportUsesTheSingularAndTheOthersAreChosenAgain) {
    test::SmtpPeer server({QStringLiteral("--account"), kAccount});
    setServer(1, QStringLiteral("127.0.0.1"), server.port());
    const QList<int> ids = {club.addReport(Sendable(1, 14)), club.addReport(Sendable(1, 15)),
                            club.addReport(Sendable(1, 16))};
    ReportSender& s = open();
    // Opening chooses all unsent reports, so toggling the first and the last takes them out and
    // leaves ids[1].
    s.toggleSelection(0);
    s.toggleSelection(2);
    ASSERT_EQ(s.selectedReports(), QList<int>{ids[1]});

    s.Send();

    EXPECT_EQ(ui.texts("ask"), QStringList{kSingular});
    EXPECT_EQ(ui.texts("message"),
              QStringList{QStringLiteral("Die Meldung wurde Erfolgreich gesendet.")});
    EXPECT_EQ(club.sentCount(), 1);
    // After a send the list is chosen anew: the two reports taken out by hand before are chosen
    // again.
    EXPECT_EQ(s.selectedReports(), (QList<int>{ids[0], ids[2]}));
}

// Two ways to stop before anything is written: the user declines, or there is nothing to send. The
// second is noticed only after the question, which is why kPlural is asked too.
TEST_F(TransferSending, NoAnswerOrNoChoiceSendsNothing) {
    test::SmtpPeer server;
    setServer(1, QStringLiteral("127.0.0.1"), server.port());
    club.addReport(Sendable());
    ReportSender& s = open();

    // Has to be scripted, since without an answer the question takes its default and the report
    // would go out.
    ui.answers = {Answer::No};
    s.Send();
    s.clearSelection();
    s.Send();

    EXPECT_EQ(ui.texts("ask"), (QStringList{kSingular, kPlural}));
    EXPECT_EQ(ui.texts("info"), QStringList{QStringLiteral("Bitte wählen Sie per Doppelklick aus "
                                                           "welche\r\nMeldungen versendet werden "
                                                           "sollen.")});
    EXPECT_EQ(club.folderEntries(), QStringList());
    // With 0 there is nothing to wait for, so this reads at once what has arrived so far.
    EXPECT_EQ(server.mails(0).size(), 0);
    EXPECT_TRUE(s.selectedReports().isEmpty()) << "the choice stays as it was";
}

// These rules offer no way to go on, unlike the team questions of the next test: the user gets an
// info and the send ends.
TEST_F(TransferSending, AMessageRuleStopsTheSendAndNamesTheReport) {
    test::ReportInput edited = Sendable(2);
    edited.checkBemerkung = QStringLiteral("J");  // sent before, changed since, no remark
    test::ReportInput unsigned_ = Sendable(2);
    unsigned_.unterzeichnet = QString();
    struct Case {
        test::ReportInput input;
        QString text;
    } cases[] = {
        {edited, QStringLiteral("Die aktuelle Meldung wurde bereits gesendet und nachträglich "
                                "verändert.\r\nIn diesem Fall ist eine Bemerkung notwendig. Wenn "
                                "Sie die Meldung nicht\r\nsenden wollen, so wählen Sie sie bitte "
                                "durch Doppelklick ab.")},
        {unsigned_, QStringLiteral("Bitte geben Sie noch Ihren Namen in das Feld \"Erfasst "
                                   "durch\" ein")},
    };
    test::SmtpPeer server;
    setServer(1, QStringLiteral("127.0.0.1"), server.port());
    for (const Case& c : cases) {
        // Clears both tables, so that each case has exactly two reports, the good one and the one
        // that stops.
        club.season.dm.Execute(QStringLiteral("DELETE FROM ERGEBNISMELDUNG"));
        club.season.dm.Execute(QStringLiteral("DELETE FROM ERGEBNISMELDUNGHEADER"));
        ui.entries.clear();
        // This report passes the rules. It must not go out alone: one stopped report holds back
        // the whole package.
        club.addReport(Sendable(1, 10));
        const int stopping = club.addReport(c.input);
        ReportSender& s = open();

        s.Send();

        EXPECT_EQ(ui.texts("info"), QStringList{c.text});
        // The second report's id, so the sender names the one that failed and not the first it
        // looked at.
        EXPECT_EQ(s.stoppedReport(), stopping);
        EXPECT_EQ(club.folderEntries(), QStringList()) << "nothing is written";
        EXPECT_EQ(s.selectedReports().size(), 2) << "the choice stays";
    }
    EXPECT_EQ(club.sentCount(), 0);
    EXPECT_EQ(server.mails(0).size(), 0);
}

// Each case is sent twice: once with the default, which stops at the team question, and once with
// Yes, which sends the same report. The first attempt must therefore leave it unsent and chosen.
TEST_F(TransferSending, TeamQuestionsDefaultToNoAndYesGoesOn) {
    // The two rows added for the home team take it above the limit of 2 regular shooters.
    test::ReportInput tooManyRegular = Sendable(1);
    tooManyRegular.maxst = 2;
    for (int pass : {472, 473})
        tooManyRegular.rows.append({QStringLiteral("H"), pass, 300.0});
    // Raises the required number of single scores to 2, more than the example rows hold for the
    // home team.
    test::ReportInput fewScores = Sendable(1);
    fewScores.minst = 2;
    test::ReportInput guestWithoutRegular = Sendable(1);
    // Row 1 is the guest team's. With "N" its count of regular shooters falls below the 1 the
    // question names.
    guestWithoutRegular.rows[1].st = QStringLiteral("N");
    const QString despite = QStringLiteral("\rWollen Sie dennoch senden?");
    struct Case {
        test::ReportInput input;
        QString question;
    } cases[] = {
        {tooManyRegular,
         QStringLiteral("Die Heimmannschaft hat mehr als 2 Stammschützen angemeldet")},
        {fewScores, QStringLiteral("Die Heimmannschaft hat weniger als 2 Einzelergebnisse")},
        {guestWithoutRegular,
         QStringLiteral("Die Gastmannschaft hat weniger als 1 Stammschützen angemeldet")},
    };
    test::SmtpPeer server;
    setServer(1, QStringLiteral("127.0.0.1"), server.port());
    for (const Case& c : cases) {
        club.season.dm.Execute(QStringLiteral("DELETE FROM ERGEBNISMELDUNG"));
        club.season.dm.Execute(QStringLiteral("DELETE FROM ERGEBNISMELDUNGHEADER"));
        const int id = club.addReport(c.input);
        ReportSender& s = open();

        ui.entries.clear();
        s.Send();  // no answer prepared: every question takes its default
        // The first question defaults to sending and the second to stopping, so both are asked and
        // nothing goes out.
        EXPECT_EQ(ui.texts("ask"), (QStringList{kSingular, c.question + despite}));
        EXPECT_EQ(s.stoppedReport(), id);
        EXPECT_EQ(club.sentCount(), 0);

        ui.entries.clear();
        // More answers than the send needs, so that no question falls back to its default. What is
        // left over is cleared below, before the next case relies on defaults.
        ui.answers = QList<Answer>(6, Answer::Yes);
        s.Send();
        // value() gives an empty text when there was no second question, so the check fails
        // cleanly instead of reading past the list.
        EXPECT_EQ(ui.texts("ask").value(1), c.question + despite);
        EXPECT_EQ(club.sentCount(), 1) << c.question.toStdString();
        ui.answers.clear();
    }
}

// With maxst at 0 and the guest's regular shooter taken away, this report would break both rules
// on regular shooters in round 1. In round 2 just the sending question is left.
TEST_F(TransferSending, RegularShootersAreNotAskedAfterTheFirstRound) {
    test::SmtpPeer server;
    setServer(1, QStringLiteral("127.0.0.1"), server.port());
    test::ReportInput secondRound = Sendable(2);
    secondRound.maxst = 0;
    secondRound.rows[1].st = QStringLiteral("N");
    club.addReport(secondRound);
    open().Send();
    EXPECT_EQ(ui.texts("ask"), QStringList{kSingular});
    EXPECT_EQ(club.sentCount(), 1);
}

TEST_F(TransferSending, AReportGoneSinceOpeningIsReportedAndSkipped) {
    test::SmtpPeer server;
    setServer(1, QStringLiteral("127.0.0.1"), server.port());
    const int gone = club.addReport(Sendable(1, 14));
    club.addReport(Sendable(1, 15));
    ReportSender& s = open();
    // Deleted behind the sender's back: its list and choice still hold the id, so the gap comes to
    // light only when Send() reads the report.
    club.season.dm.Execute(
        QStringLiteral("DELETE FROM ERGEBNISMELDUNG WHERE ERGEBNISHEADERID = :ID"),
        {{QStringLiteral("ID"), gone}});
    club.season.dm.Execute(
        QStringLiteral("DELETE FROM ERGEBNISMELDUNGHEADER WHERE ERGEBNISHEADERID = :ID"),
        {{QStringLiteral("ID"), gone}});

    s.Send();

    EXPECT_EQ(ui.texts("info"),
              QStringList{QStringLiteral("Die Ergebnismeldung mit der Nr. %1 konnte nicht "
                                         "überprüft werden.\r\nBitte melden Sie diesen Vorfall "
                                         "umgehend.")
                              .arg(gone)});
    // The remaining report still goes out. It was second in the list, yet its file has the plain
    // name without "(1)", so the missing report takes up no name.
    const QList<QJsonObject> mails = server.mails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(test::ReadZipEntries(mails.first()[QStringLiteral("attachments")]
                                       .toArray()
                                       .first()
                                       .toObject()[QStringLiteral("saved")]
                                       .toString())
                  .keys(),
              QStringList{QStringLiteral("2016_123_1.mld")});
    EXPECT_EQ(club.sentCount(), 1);
}

// Covers a refused connection as well as settings with which no connection can be made. All of
// them must lead to the alternative server.
TEST_F(TransferSending, TheAlternativeServerTakesOverWhenTheMainOneCannotBeReached) {
    struct Case {
        const char* what;
        QString host;
        int port;
    } cases[] = {
        {"nothing listens", QStringLiteral("127.0.0.1"), test::UnusedPort()},
        {"empty host", QString(), 25},
        {"port 0", QStringLiteral("127.0.0.1"), 0},
    };
    // Lives through all cases, so its mails add up from one case to the next.
    test::SmtpPeer alternative({QStringLiteral("--account"), kAccount});
    setServer(2, QStringLiteral("127.0.0.1"), alternative.port());
    int sent = 0;
    for (const Case& c : cases) {
        setServer(1, c.host, c.port);
        ui.entries.clear();
        club.addReport(Sendable(1, 14));
        club.addReport(Sendable(1, 15));
        open().Send();

        EXPECT_EQ(ui.texts("info"), QStringList{kFallback}) << c.what;
        EXPECT_EQ(
            ui.texts("message"),
            QStringList{QStringLiteral("Die Meldungen wurden als Paket Erfolgreich gesendet.")});
        // Each case sends two reports in one mail: after the second case 4 reports are marked and
        // 4 / 2 = 2 mails have arrived.
        sent += 2;
        EXPECT_EQ(club.sentCount(), sent) << c.what;
        EXPECT_EQ(alternative.mails(sent / 2).size(), sent / 2) << c.what;
        // Moves the clock so that each send has its own time; otherwise the three sends would
        // count as one below.
        clock.advance(60 * 1000);  // the next send a minute later
    }
    EXPECT_EQ(distinctSendTimes(), 3) << "one time per send";
}

// Once the main server has answered, its refusal is final. The user sees its reason, and the
// alternative server, which would take the mail, must not be tried.
TEST_F(TransferSending, ARefusalDuringTheSessionIsShownWithoutFallbackAndNothingIsMarked) {
    // An empty expectedStart fits any text, since every string starts with the empty one. That is
    // why the text is also checked for not being empty.
    struct Case {
        const char* what;
        QStringList options;
        QString expectedStart;  // the server's own reply, where it gave one
    } cases[] = {
        {"wrong password",
         {QStringLiteral("--account"), QStringLiteral("verein:anders")},
         QStringLiteral("535")},
        {"sender refused",
         {QStringLiteral("--refuse-sender"), QStringLiteral("verein@example.org")},
         QStringLiteral("550")},
        {"dropped during DATA", {QStringLiteral("--drop-in-data")}, QString()},
    };
    test::SmtpPeer alternative;
    setServer(2, QStringLiteral("127.0.0.1"), alternative.port());
    for (const Case& c : cases) {
        test::SmtpPeer server(c.options);
        setServer(1, QStringLiteral("127.0.0.1"), server.port());
        ui.entries.clear();
        // Nothing is marked in these cases, so the unsent reports add up: the second case sends
        // two and the third three.
        club.addReport(Sendable());
        open().Send();

        const QStringList infos = ui.texts("info");
        ASSERT_EQ(infos.size(), 1) << c.what;
        EXPECT_TRUE(infos.first().startsWith(c.expectedStart)) << infos.first().toStdString();
        EXPECT_FALSE(infos.first().isEmpty());
        EXPECT_EQ(ui.texts("message"), QStringList()) << c.what;
        EXPECT_EQ(club.sentCount(), 0) << c.what;
        EXPECT_TRUE(QFile::exists(packagePath())) << "the package stays for the next send";
        EXPECT_TRUE(protocol.lines().contains(infos.first()));
    }
    EXPECT_EQ(alternative.mails(0).size(), 0) << "no fallback after a refusal";
}

// Uses the fixture's unused ports for both servers, so neither attempt gets a connection.
TEST_F(TransferSending, BothServersFailingOpensTheProtocolAndKeepsEverything) {
    club.addReport(Sendable());
    ReportSender& s = open();
    QSignalSpy protocolRequested(&s, &ReportSender::protocolRequested);

    s.Send();

    // The order matters: the fallback is announced before the second attempt and its failure after
    // it.
    EXPECT_EQ(ui.texts("info"), (QStringList{kFallback, kSecondFailure}));
    EXPECT_EQ(protocolRequested.size(), 1);
    EXPECT_FALSE(protocol.lines().isEmpty()) << "the second attempt's failure is readable";
    EXPECT_EQ(club.sentCount(), 0);
    EXPECT_TRUE(QFile::exists(packagePath()));
    EXPECT_EQ(s.selectedReports().size(), 1);
}

// The two limits apply to different phases, connecting up to the greeting and waiting for a reply,
// and only the first leads to the alternative server.
TEST_F(TransferSending, AServerFallingSilentIsLeftAtTheTimeLimit) {
    // The other limit is 60 seconds, so a sender that applied the wrong one would hang visibly
    // instead of passing by chance.
    struct Case {
        const char* what;
        QString silentAt;
        MailTimeouts timeouts;  // the one that ends the attempt is short
        bool fallback;  // silent before a session came about: the alternative server takes over
    } cases[] = {
        {"no greeting", QStringLiteral("greeting"), {1, 60}, true},
        {"no reply to MAIL FROM", QStringLiteral("MAIL"), {60, 1}, false},
    };
    test::SmtpPeer alternative;
    setServer(2, QStringLiteral("127.0.0.1"), alternative.port());
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::SmtpPeer server({QStringLiteral("--silent-at"), c.silentAt});
        setServer(1, QStringLiteral("127.0.0.1"), server.port());
        ui.entries.clear();
        club.addReport(Sendable());
        ReportSender& s = open();
        // Set after open(), which has just put in {5, 5}.
        s.mail.timeouts = c.timeouts;

        s.Send();

        const QStringList infos = ui.texts("info");
        ASSERT_EQ(infos.size(), 1);
        EXPECT_EQ(infos.first() == kFallback, c.fallback) << infos.first().toStdString();
        // Only the fallback case delivers: the count is 1 after the first case and stays 1 after
        // the second.
        sent += c.fallback ? 1 : 0;
        EXPECT_EQ(club.sentCount(), sent);
        EXPECT_EQ(alternative.mails(sent).size(), sent);
        EXPECT_FALSE(s.busy());
    }
}

// A server silent after the end of the data is given up once the reply limit has passed, not
// a second time while the program says goodbye (QUIT). The bound is the limit twice over, which
// is what waiting for both replies took.
TEST_F(TransferSending, AServerSilentAfterTheDataIsGivenUpAfterOneReplyLimit) {
    const std::unique_ptr<test::SmtpPeer> server =
        test::SmtpPeer::Misbehaving({QStringLiteral("--at"), QStringLiteral("end"),
                                     QStringLiteral("--do"), QStringLiteral("silent")});
    setServer(1, QStringLiteral("127.0.0.1"), server->port());
    setServer(2, QStringLiteral("127.0.0.1"), test::UnusedPort());
    club.addReport(Sendable());
    ReportSender& s = open();
    // In seconds, so the bound below is 2 * 3 * 1000 = 6000 ms for the whole send.
    const int limit = 3;
    s.mail.timeouts = {5, limit};
    QElapsedTimer sending;
    sending.start();
    s.Send();
    EXPECT_LT(sending.elapsed(), 2 * limit * 1000);
    // This text alone, without kFallback: a session existed, so the alternative server is not
    // tried although the mail failed.
    EXPECT_EQ(
        ui.texts("info"),
        QStringList{QStringLiteral("Der Mailserver 127.0.0.1 hat nicht rechtzeitig geantwortet.")});
    EXPECT_EQ(club.sentCount(), 0);
}

// One server that fails at one step of the dialogue stands for both: only where no session came
// about is the alternative server tried, the user reads why in German or in the server's own
// words, and nothing is marked as sent.
TEST_F(TransferSending, AServerFailingAtAnyStepLeavesTheReportsUnsent) {
    // Where the server gives no reply of its own, the program has to supply the reason: this text
    // for silence and the next one for a dropped connection.
    const QString noAnswer =
        QStringLiteral("Der Mailserver 127.0.0.1 hat nicht rechtzeitig geantwortet.");
    const QString broken =
        QStringLiteral("Die Verbindung zum Mailserver 127.0.0.1 ist abgebrochen.");
    // One row per step and failure. Failures at the greeting or at EHLO allow the fallback; from
    // the login on they do not, whether the reply code is temporary (4xx) or permanent (5xx).
    struct Case {
        const char* at;
        QString does;
        bool fallback;
        QString why;  // empty: the server's reply as it gave it
    } cases[] = {
        {"greeting", QStringLiteral("reply 421 4.3.2 Dienst vorübergehend nicht verfügbar"), true},
        {"greeting", QStringLiteral("reply 554 5.3.2 Kein Dienst"), true},
        {"greeting", QStringLiteral("silent"), true, noAnswer},
        {"greeting", QStringLiteral("drop"), true, broken},
        {"ehlo", QStringLiteral("reply 421 4.3.0 Später wieder"), true},
        {"ehlo", QStringLiteral("reply 550 5.7.1 Nicht mit Ihnen"), true},
        {"ehlo", QStringLiteral("silent"), true, noAnswer},
        {"auth", QStringLiteral("reply 454 4.7.0 Anmeldung vorübergehend nicht möglich"), false},
        {"auth", QStringLiteral("reply 535 5.7.8 Anmeldung abgelehnt"), false},
        {"auth", QStringLiteral("silent"), false, noAnswer},
        {"mail", QStringLiteral("reply 451 4.3.0 Absender vorübergehend abgelehnt"), false},
        {"mail", QStringLiteral("reply 550 5.7.1 Absender nicht zugelassen"), false},
        {"rcpt", QStringLiteral("reply 450 4.2.1 Postfach belegt"), false},
        {"rcpt", QStringLiteral("reply 550 5.1.1 Empfänger unbekannt"), false},
        {"rcpt", QStringLiteral("silent"), false, noAnswer},
        {"data", QStringLiteral("reply 451 4.3.0 Später senden"), false},
        {"data", QStringLiteral("reply 554 5.3.0 Keine Nachrichten"), false},
        {"data", QStringLiteral("drop"), false, broken},
        {"end", QStringLiteral("reply 452 4.3.1 Speicher voll"), false},
        {"end", QStringLiteral("reply 554 5.6.0 Nachricht abgelehnt"), false},
        {"end", QStringLiteral("silent"), false, noAnswer},
        {"end", QStringLiteral("drop"), false, broken},
    };
    // One report serves all cases, as none of them may mark it.
    club.addReport(Sendable());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.at) + ": " + c.does.toStdString());
        const std::unique_ptr<test::SmtpPeer> server = test::SmtpPeer::Misbehaving(
            {QStringLiteral("--at"), QLatin1String(c.at), QStringLiteral("--do"), c.does});
        setServer(1, QStringLiteral("127.0.0.1"), server->port());
        // Both settings lead to the same peer, so its count of connections shows directly whether
        // a second attempt was made.
        setServer(2, QStringLiteral("127.0.0.1"), server->port());
        ui.entries.clear();
        ReportSender& s = open();
        s.mail.timeouts = {1, 1};

        s.Send();

        // Cuts the peer's own command word off, so that "reply 550 5.1.1 Empfänger unbekannt"
        // becomes "550 5.1.1 Empfänger unbekannt", the line the server sends.
        const QString why = c.why.isEmpty() ? c.does.mid(int(qstrlen("reply "))) : c.why;
        // With a fallback the dialogues show just the two general texts, so the specific reason is
        // looked for in the protocol. Without one the user reads the reason itself.
        const QStringList shown =
            c.fallback ? QStringList{kFallback, kSecondFailure} : QStringList{why};
        EXPECT_EQ(ui.texts("info"), shown);
        EXPECT_TRUE(protocol.lines().contains(why)) << protocol.lines().join('\n').toStdString();
        EXPECT_EQ(server->count("CONNECTION"), c.fallback ? 2 : 1);
        EXPECT_EQ(server->count("ACCEPTED"), 0);
        EXPECT_EQ(ui.texts("message"), QStringList());
        EXPECT_EQ(club.sentCount(), 0);
        EXPECT_TRUE(QFile::exists(packagePath())) << "the package stays for the next send";
        EXPECT_FALSE(s.busy());
    }
}

// Checks that the size of a reply is limited both in memory shown to the user and in outcome: the
// flood ends the attempt as if no session had come about.
TEST_F(TransferSending, ATenMegabyteGreetingIsNoSessionAndFillsNoProtocol) {
    // The flood comes once in the peer's usual form and once as a single line, so a limit that
    // looked only at finished lines would not be enough.
    const QStringList shapes[] = {{}, {QStringLiteral("--one-line")}};
    club.addReport(Sendable());
    for (const QStringList& shape : shapes) {
        SCOPED_TRACE(shape.join(' ').toStdString());
        const std::unique_ptr<test::SmtpPeer> server = test::SmtpPeer::Misbehaving(
            QStringList{QStringLiteral("--at"), QStringLiteral("greeting"), QStringLiteral("--do"),
                        QStringLiteral("flood")} +
            shape);
        setServer(1, QStringLiteral("127.0.0.1"), server->port());
        setServer(2, QStringLiteral("127.0.0.1"), server->port());
        ui.entries.clear();
        ReportSender& s = open();

        s.Send();

        EXPECT_EQ(ui.texts("info"), (QStringList{kFallback, kSecondFailure}));
        EXPECT_TRUE(protocol.lines().contains(
            QStringLiteral("Die Antwort des Mailservers 127.0.0.1 ist zu lang.")))
            << protocol.lines().mid(protocol.lines().size() - 5).join('\n').toStdString();
        // Far below what the server sends, so the flood cannot have been copied into the protocol
        // as a whole.
        EXPECT_LT(protocol.lines().join('\n').size(), 1024 * 1024) << "a bounded protocol";
        EXPECT_EQ(server->count("CONNECTION"), 2);
        EXPECT_EQ(club.sentCount(), 0);
    }
}

// Here the mail has been accepted and only the marking fails. Treating that as a failed
// transmission would send the same reports again through the other server.
TEST_F(TransferSending, ADatabaseFailureWhileSendingIsAnErrorAndNoReasonToTryTheOtherServer) {
    struct Case {
        const char* what;
        bool mainReachable;
    } cases[] = {
        {"the main server took the mail", true},
        {"the alternative server took the mail", false},
    };
    test::SmtpPeer main;
    test::SmtpPeer alternative;
    setServer(2, QStringLiteral("127.0.0.1"), alternative.port());
    // The database refuses to mark the reports as sent.
    club.season.dm.Execute(QStringLiteral("CREATE EXCEPTION TEST_GESPERRT 'gesperrt'"));
    // Refuses only updates that leave GESENDET set, so other changes to a header still go through.
    club.season.dm.Execute(
        QStringLiteral("CREATE TRIGGER TEST_SPERRE FOR ERGEBNISMELDUNGHEADER BEFORE UPDATE AS "
                       "BEGIN IF (NEW.GESENDET IS NOT NULL) THEN EXCEPTION TEST_GESPERRT; END"));
    // Added once: the trigger keeps it unsent, so the second case finds it again.
    club.addReport(Sendable());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setServer(1, QStringLiteral("127.0.0.1"),
                  c.mainReachable ? main.port() : test::UnusedPort());
        ui.entries.clear();
        ReportSender& s = open();

        // The database error has to leave Send() as it is, and not end up as a dialogue about the
        // mail server.
        EXPECT_THROW(s.Send(), DatabaseError);

        EXPECT_EQ(ui.texts("info"), c.mainReachable ? QStringList() : QStringList{kFallback});
        EXPECT_EQ(ui.texts("message"), QStringList());
        // The main peer lives through both cases. Its count must still be 1 after the second, in
        // which it is not addressed at all.
        EXPECT_EQ(main.mails(1).size(), 1) << "the main server's mail went out once";
        const int alternatives = c.mainReachable ? 0 : 1;
        EXPECT_EQ(alternative.mails(alternatives).size(), alternatives);
        EXPECT_EQ(club.sentCount(), 0);
        EXPECT_TRUE(QFile::exists(packagePath()));
        // The exception must not leave the sender marked as busy, or each later send would be
        // refused.
        EXPECT_FALSE(s.busy());
    }
}

// Writing the package comes before the transmission, so a failure there must leave the server, the
// marks and the earlier package untouched.
TEST_F(TransferSending, AFullDiskStopsTheSendBeforeAnythingIsMailedOrMarked) {
    test::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs takes root";
    test::SmtpPeer server({QStringLiteral("--account"), kAccount});
    setServer(1, QStringLiteral("127.0.0.1"), server.port());
    club.addReport(Sendable(1, 14));
    club.addReport(Sendable(2, 28));
    ReportSender& s = open();
    // Changed after open(), which sets the context from the club. The package path is then taken
    // from this context, as packagePath() would name the club's folder.
    s.context.folder = disk.path();
    const QString package = TransferPackagePath(s.context);
    const QByteArray oldPackage("the package of an earlier send");
    // Has to be written before fill(), while there is still room for it.
    test::writeBytes(package, oldPackage);
    disk.fill();

    // The send stops with the reason; the window's action boundary shows it.
    try {
        s.Send();
        // Reached only if Send() returns normally; without it a send that ignored the full disk
        // would pass.
        FAIL() << "a full disk must stop the send";
    } catch (const UtilError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("kann nicht geschrieben werden")))
            << error.message().toStdString();
    }
    EXPECT_TRUE(server.mails(0).isEmpty());
    EXPECT_EQ(club.sentCount(), 0);
    // Byte for byte the earlier one, so the new package must not be written by emptying the old
    // file first.
    EXPECT_EQ(test::readBytes(package), oldPackage);
    EXPECT_EQ(disk.entries(), QStringList{QFileInfo(package).fileName()}) << "no half file";
}

// A certificate of the league office's own, made for this test: what it needs to trust it.
struct OwnCertificate {
    // Makes a self-signed certificate with its key, then derives the pin of its public key. Errors
    // are not raised here; the test that trusts the certificate checks the file and the pin before
    // it goes on.
    OwnCertificate() {
        QProcess openssl;
        openssl.start(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
             QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
             QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate});
        openssl.waitForFinished(60000);
        QProcess pin;
        // A shell is needed for the pipe: the public key is taken out, turned into DER, hashed
        // with SHA-256 and encoded as base64.
        pin.start(QStringLiteral("sh"),
                  {QStringLiteral("-c"),
                   QStringLiteral("openssl x509 -in '%1' -pubkey -noout | openssl pkey -pubin "
                                  "-outform der | openssl dgst -sha256 -binary | base64")
                       .arg(certificate)});
        pin.waitForFinished(60000);
        // "sha256//" before the base64 hash is the form libcurl takes for a pinned public key.
        // trimmed() removes the line break base64 adds.
        publicKey = QStringLiteral("sha256//") + QString::fromLatin1(pin.readAll()).trimmed();
    }
    // Declared before the paths, whose initialisers use it. The files vanish with this object, so
    // it has to outlive the servers that use them.
    QTemporaryDir folder;
    QString certificate = folder.filePath(QStringLiteral("zertifikat.pem"));
    QString key = folder.filePath(QStringLiteral("schluessel.pem"));
    QString publicKey;
};

// Trust comes either from the certificate as a CA file or from the pin of its public key, both
// through the same setting. Anything else must end the attempt before a mail goes out.
TEST_F(TransferSending, StartTlsWithTheLeagueOfficesOwnCertificateOnlyWhenTrusted) {
    const OwnCertificate own;
    ASSERT_TRUE(QFile::exists(own.certificate));
    // The prefix alone has 8 characters, which is all that is left if the openssl pipe gives
    // nothing. A full pin has 8 + 44 = 52.
    ASSERT_TRUE(own.publicKey.size() > 20) << own.publicKey.toStdString();
    test::SmtpPeer server({QStringLiteral("--account"), kAccount, QStringLiteral("--tls-cert"),
                           own.certificate, QStringLiteral("--tls-key"), own.key});
    // setServer() allows plain text, so the cases without trust also show that a failed
    // certificate check does not lead to an unencrypted attempt.
    setServer(1, QStringLiteral("127.0.0.1"), server.port());
    setServer(2, QStringLiteral("127.0.0.1"), server.port());
    const QString refused =
        QStringLiteral("Das Zertifikat des Mailservers 127.0.0.1 konnte nicht geprüft werden");
    const struct {
        const char* name;
        QString trust;
        bool sent;
    } cases[] = {
        {"no trust setting", QString(), false},
        {"a wrong public key",
         QStringLiteral("sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="), false},
        {"the certificate as CA file", own.certificate, true},
        {"its public key", own.publicKey, true},
    };
    int mails = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.entries.clear();
        ini.QuenrySMTPZertifikat = c.trust;
        const int id = club.addReport(Sendable(1, 14));
        open().Send();
        // The report is removed after each case, so the count is 0 or 1 and speaks for this case
        // alone.
        EXPECT_EQ(club.sentCount() > 0, c.sent);
        if (c.sent) {
            const QList<QJsonObject> received = server.mails(++mails);
            ASSERT_EQ(received.size(), mails);
            EXPECT_TRUE(received.last()[QStringLiteral("tls")].toBool());
            // 36 characters are a UUID with its four hyphens: 32 hexadecimal digits + 4. The
            // domain is that of the sender's address.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^<[0-9a-f-]{36}@example\\.org>$"))
                            .match(received.last()[QStringLiteral("message_id")].toString())
                            .hasMatch())
                << received.last()[QStringLiteral("message_id")].toString().toStdString();
        } else {
            EXPECT_EQ(server.mails(0).size(), mails) << "never sent in plain text";
            EXPECT_TRUE(std::any_of(protocol.lines().begin(), protocol.lines().end(),
                                    [&](const QString& line) { return line.contains(refused); }))
                << protocol.lines().join('\n').toStdString();
        }
        removeReport(id);
    }
}

// The account goes only inside TLS: a server that offers no STARTTLS (or whose offer someone on
// the way has stripped) gets no login unless its own setting allows plain text, and the send
// protocol says when it did. Each server is trusted with its own value, so the main server's pin
// does not stand in the way of the alternative server.
TEST_F(TransferSending, TheLoginGoesOnlyInsideTlsAndEachServerHasItsOwnTrust) {
    // Two certificates, but the secure server uses just the first. The other one's pin is well
    // formed and still wrong for it.
    const OwnCertificate own;
    const OwnCertificate other;
    test::SmtpPeer plain({QStringLiteral("--account"), kAccount});
    test::SmtpPeer secure({QStringLiteral("--account"), kAccount, QStringLiteral("--tls-cert"),
                           own.certificate, QStringLiteral("--tls-key"), own.key});
    const QString noTls = QStringLiteral(
        "Der Mailserver 127.0.0.1 bietet keine verschlüsselte Verbindung (STARTTLS) an; die "
        "Anmeldung wird nicht unverschlüsselt gesendet.");
    const QString plainWarning = QStringLiteral(
        "Achtung: Die Anmeldung geht unverschlüsselt an den Mailserver, wie es die Einstellung "
        "für diesen Server erlaubt.");
    // firstPlainText is both the setting and the expected number of unencrypted logins, 0 or 1.
    // The trust values are set for each server on its own.
    const struct {
        const char* what;
        test::SmtpPeer* first;
        int firstPlainText;
        QString firstTrust;
        test::SmtpPeer* second;
        QString secondTrust;
        test::SmtpPeer* receiver;  // nullptr: nothing is sent
        QString protocolLine;      // of the last attempt; empty: no particular one
    } cases[] = {
        {"no STARTTLS on either", &plain, 0, {}, &plain, {}, nullptr, noTls},
        {"no STARTTLS, plain text allowed", &plain, 1, {}, &plain, {}, &plain, plainWarning},
        {"the alternative with its own pin",
         &plain,
         0,
         other.publicKey,
         &secure,
         own.publicKey,
         &secure,
         {}},
        {"the main server's pin is not the alternative's", &plain, 0, own.publicKey, &secure,
         other.publicKey, nullptr,
         QStringLiteral("Das Zertifikat des Mailservers 127.0.0.1 konnte nicht geprüft werden")},
    };
    // Mails received per peer. A peer not seen before starts at 0, and the count goes on over the
    // cases because the peers live through all of them.
    std::map<test::SmtpPeer*, int> received;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the send, since the plain server is used in several cases and its count
        // never starts again.
        const int plainLogins = plain.count("AUTH PLAIN");
        setServer(1, QStringLiteral("127.0.0.1"), c.first->port());
        setServer(2, QStringLiteral("127.0.0.1"), c.second->port());
        // Must come after setServer(), which has just allowed plain text for both servers.
        ini.QuenrySMTPKlartext = c.firstPlainText;
        ini.QuenrySMTPKlartext2 = 0;
        ini.QuenrySMTPZertifikat = c.firstTrust;
        ini.QuenrySMTPZertifikat2 = c.secondTrust;
        protocol.clear();
        ui.entries.clear();
        const int id = club.addReport(Sendable(1, 14));
        open().Send();

        EXPECT_EQ(club.sentCount() > 0, c.receiver != nullptr);
        if (c.receiver) {
            const QList<QJsonObject> mails = c.receiver->mails(++received[c.receiver]);
            ASSERT_EQ(mails.size(), received[c.receiver]);
            EXPECT_EQ(mails.last()[QStringLiteral("tls")].toBool(), c.receiver == &secure);
        }
        // Holds for both attempts together: in the first case the plain server is tried as main
        // and as alternative server and must still see no login.
        EXPECT_EQ(plain.count("AUTH PLAIN") - plainLogins, c.firstPlainText)
            << "a login in plain text only where it is allowed";
        // An empty protocolLine is contained in any line, so that case asks only for a protocol
        // that is not empty.
        EXPECT_TRUE(std::any_of(protocol.lines().begin(), protocol.lines().end(),
                                [&](const QString& line) { return line.contains(c.protocolLine); }))
            << protocol.lines().join('\n').toStdString();
        removeReport(id);
    }
}

TEST_F(TransferSending, EveryRecipientOfTheListGetsTheMail) {
    test::SmtpPeer server({QStringLiteral("--account"), kAccount});
    // Holds stray blanks and an empty entry between two commas: three parts, of which the two
    // addresses remain, trimmed and in their order.
    setServer(1, QStringLiteral("127.0.0.1"), server.port(), test::kSmtpPassword,
              QStringLiteral(" rwk@example.org ,, sportleiter@example.org "));
    club.addReport(Sendable());
    open().Send();
    const QList<QJsonObject> mails = server.mails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(
        mails.first()[QStringLiteral("to")].toArray(),
        (QJsonArray{QStringLiteral("rwk@example.org"), QStringLiteral("sportleiter@example.org")}));
    EXPECT_EQ(club.sentCount(), 1);
}

// A sender without "@" has no domain to offer, so the id falls back to the name the program gave
// in its greeting.
TEST_F(TransferSending, TheMessageIdTakesTheSendersDomainOrElseTheMachinesName) {
    test::SmtpPeer server;
    setServer(1, QStringLiteral("127.0.0.1"), server.port());
    const struct {
        const char* sender;
        const char* domain;  // null: the name the program greeted the server with
    } cases[] = {
        {"verein@example.org", "example.org"},
        {"verein", nullptr},
    };
    int sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sender);
        ini.GueltigerAbsenderEmail = QLatin1String(c.sender);
        club.addReport(Sendable());
        open().Send();
        const QList<QJsonObject> mails = server.mails(++sent);
        ASSERT_EQ(mails.size(), sent);
        // Read from the mail the server saved, so the expected name is the one really sent and not
        // one the test works out on its own.
        const QString greeting = mails.last()[QStringLiteral("greeting")].toString();
        ASSERT_FALSE(greeting.isEmpty());
        const QString domain = c.domain ? QLatin1String(c.domain) : greeting;
        const QString id = mails.last()[QStringLiteral("message_id")].toString();
        // The domain is escaped because a dot in a pattern would otherwise match any character.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^<[0-9a-f-]{36}@") +
                                       QRegularExpression::escape(domain) + QStringLiteral(">$"))
                        .match(id)
                        .hasMatch())
            << id.toStdString();
    }
}

// A missing login is no failure here: the settings hold a user and a password, yet the mail goes
// out without them when the server offers no login the program uses.
TEST_F(TransferSending, WithoutLoginOnOfferTheMailGoesOutUnauthenticated) {
    // The second server has an account but offers only PLAIN, and it is expected to behave like
    // the one with no AUTH: the mail arrives without a user.
    const QList<QStringList> servers = {
        {},  // no AUTH at all
        {QStringLiteral("--account"), kAccount, QStringLiteral("--mechanisms"),
         QStringLiteral("PLAIN")},
        {QStringLiteral("--refuse-ehlo")},  // HELO instead of EHLO
    };
    int sent = 0;
    for (const QStringList& options : servers) {
        test::SmtpPeer server(options);
        setServer(1, QStringLiteral("127.0.0.1"), server.port());
        club.addReport(Sendable());
        open().Send();
        const QList<QJsonObject> mails = server.mails();
        ASSERT_EQ(mails.size(), 1) << options.join(' ').toStdString();
        // Asks for an explicit null in the peer's record; a key that was missing altogether would
        // be undefined, and this check would fail.
        EXPECT_TRUE(mails.first()[QStringLiteral("user")].isNull());
        EXPECT_EQ(club.sentCount(), ++sent);
        EXPECT_FALSE(protocol.lines().contains(QStringLiteral("C: AUTH LOGIN")));
    }
}

TEST_F(TransferSending, TheTestMailHasNoAttachmentAndUsesTheMainServerOnly) {
    test::SmtpPeer server({QStringLiteral("--account"), kAccount});
    setServer(1, QStringLiteral("127.0.0.1"), server.port());
    ReportSender& s = open();
    // A package left in the folder must not slip into the test mail as its attachment.
    test::writeBytes(packagePath(), "package of an earlier failed send");

    s.SendTestMail();

    EXPECT_EQ(ui.texts("message"),
              QStringList{QStringLiteral("Die Test-Email wurde Erfolgreich gesendet.\r\nOb die "
                                         "Email tatsächlich eingegangen ist, \r\nkann Ihnen die "
                                         "RWK Sportleitung bestätigen!")});
    const QList<QJsonObject> mails = server.mails();
    ASSERT_EQ(mails.size(), 1);
    const QJsonObject mail = mails.first();
    EXPECT_EQ(mail[QStringLiteral("subject")].toString(),
              QStringLiteral("----Test-Email----,123,[RWK Luftgewehr  Kreisliga,4711,2016]"));
    EXPECT_EQ(mail[QStringLiteral("content_type")].toString(), QStringLiteral("text/plain"));
    EXPECT_EQ(mail[QStringLiteral("body")].toString().trimmed(), QStringLiteral("Test-Email"));
    EXPECT_TRUE(mail[QStringLiteral("attachments")].toArray().isEmpty());
    EXPECT_TRUE(protocol.lines().contains(QStringLiteral("Übertragung beendet")));

    // Unreachable: the error dialog, and the alternative server is not tried.
    test::SmtpPeer alternative;
    setServer(1, QStringLiteral("127.0.0.1"), test::UnusedPort());
    setServer(2, QStringLiteral("127.0.0.1"), alternative.port());
    ui.entries.clear();
    // Builds a new sender, so `s` and `mails` of the first half are not to be mixed with what
    // follows: `s` refers to an object that is gone by now.
    open().SendTestMail();
    EXPECT_EQ(ui.texts("error"), QStringList{QStringLiteral("Die Email konnte NICHT versendet "
                                                            "werden!\r\nBitte informieren Sie die "
                                                            "RWK-Sportleitung!")});
    EXPECT_EQ(ui.texts("info"), QStringList());
    EXPECT_EQ(alternative.mails(0).size(), 0);
}

// Calls both ways of sending from inside a running transmission. Each has to return at once,
// without a question and without touching the send under way.
TEST_F(TransferSending, ASecondSendDuringATransmissionIsRefused) {
    test::SmtpPeer server({QStringLiteral("--account"), kAccount});
    setServer(1, QStringLiteral("127.0.0.1"), server.port());
    club.addReport(Sendable());
    ReportSender& s = open();
    int attempts = 0;
    // Runs in the middle of the outer Send(), when the session has just come about. If the inner
    // calls were let through, they would connect again and raise `attempts` above 1.
    QObject::connect(&s.mail, &SmtpClient::connected, &s, [&] {
        ++attempts;
        EXPECT_TRUE(s.busy());
        s.Send();
        s.SendTestMail();
    });

    s.Send();

    EXPECT_EQ(attempts, 1);
    // One beep and one protocol line for each refused call, the report's and the test mail's.
    EXPECT_EQ(ui.beeps, 2);
    EXPECT_EQ(protocol.lines().count(QStringLiteral("**** Übertragung leuft bereits ****")), 2);
    EXPECT_EQ(ui.texts("ask"), QStringList{kSingular}) << "the refused send asks nothing";
    EXPECT_EQ(club.sentCount(), 1);
    EXPECT_EQ(server.mails().size(), 1);
    EXPECT_FALSE(s.busy());
}

}  // namespace
