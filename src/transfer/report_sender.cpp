/*
 * Mails the open match reports to the league office and marks them as sent. Open reads the context
 * and the list of unsent reports, so it comes first. Send then takes the selected reports through
 * a fixed path: question, check, one transfer file per report, one package, mail over server 1 or
 * 2, mark in the database. A step that fails or is declined keeps the later ones from running, so
 * a report is marked only after a server has accepted the mail. The steps share packagePath_ and
 * context, while two flags note a running send and a running mail.
 */
#include "report_sender.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlQuery>

#include <optional>

#include "common/interaction.h"
#include "common/platform.h"
#include "db/records.h"

namespace ovilar {

namespace {

const QString kAlreadyRunning = QStringLiteral("**** Übertragung leuft bereits ****");
const QString kTestSubject = QStringLiteral("----Test-Email----");

// "text" CR "Wollen Sie dennoch senden?" with Yes and No, No preselected.
bool confirmDespite(const QString& text) {
    return interaction().ask(text + QStringLiteral("\rWollen Sie dennoch senden?"),
                             Interaction::Buttons::YesNo,
                             Interaction::Answer::No) == Interaction::Answer::Yes;
}

// NULL from the database becomes 0 here, so a row without an id is treated as report 0.
int intOrZero(const QVariant& value) {
    return value.isNull() ? 0 : value.toInt();
}

}  // namespace

ReportSender::ReportSender(Tdm1& dm, const TdmINI& ini, SendProtocol& protocol, const Clock& clock,
                           QObject* parent)
    : QObject(parent), qrOffenHeader(dm), dm_(dm), ini_(ini), clock_(clock), protocol_(protocol) {
    // A report whose fixture is missing is still listed (its team strength counts as 0).
    qrOffenHeader.setSelect(
        QStringLiteral("SELECT H.ERGEBNISHEADERID, H.DURCHGANGNR, H.GESENDET, H.HEIM_MANNSCHAFT, "
                       "H.GAST_MANNSCHAFT, H.CHECKBEMERKUNG, H.BEMERKUNG, H.UNTERZEICHNET, "
                       "H.WETTKAMPFTAG, H.WETTKAMPF_ID, H.HEIM_NICHTANGETRETTEN, "
                       "H.GAST_NICHTANGETRETTEN, W.MAXST, W.MINST "
                       "FROM ERGEBNISMELDUNGHEADER H "
                       "LEFT OUTER JOIN WETTKAEMPFE W ON W.WETTKAEMPFEID = H.WETTKAEMPFEID "
                       "WHERE H.GESENDET IS NULL AND H.VEREINSNR = :VereinNr"),
        QStringLiteral("H.WETTKAMPFTAG, H.ERGEBNISHEADERID"));
    qrOffenHeader.setTable(QString(), column::ERGEBNISHEADERID, std::nullopt);
    qrOffenHeader.setFlagColumns(
        {column::CHECKBEMERKUNG, column::HEIM_NICHTANGETRETTEN, column::GAST_NICHTANGETRETTEN});

    connect(&mail, &SmtpClient::connected, this,
            [this] { LogSendEvent(QStringLiteral("Verbindung hergestellt"), true); });
    connect(&mail, &SmtpClient::disconnected, this,
            [this] { LogSendEvent(QStringLiteral("Verbindung beendet"), true); });
    // The client's own status texts go to the protocol only; the four fixed messages around them
    // also reach the status bar.
    connect(&mail, &SmtpClient::status, this,
            [this](const QString& text) { LogSendEvent(text, false); });
    connect(&mail, &SmtpClient::transmissionBegins, this,
            [this] { LogSendEvent(QStringLiteral("Übertragung gestartet"), true); });
    connect(&mail, &SmtpClient::transmissionEnds, this,
            [this] { LogSendEvent(QStringLiteral("Übertragung beendet"), true); });
    // attachmentSize_ is 0 outside a mail with a package, and for a test mail, so the check also
    // prevents a division by zero. With a package of 3000 bytes, 1500 bytes sent give 50; 4000
    // bytes would give 133 and are shown as 100.
    connect(&mail, &SmtpClient::bytesTransmitted, this, [this](qint64 bytes) {
        // The message is base64 and so about a third larger than the package: the bar stops
        // at 100.
        if (attachmentSize_ > 0)
            emit progressChanged(int(std::min<qint64>(100, 100 * bytes / attachmentSize_)));
    });
}

// Subject, transfer files and package path are all built from the context taken here. The club
// number has to be bound before the query opens, and the selection can be filled only once the
// rows are there, so the order of the four steps matters.
void ReportSender::Open() {
    context = TransferContextOf(dm_);
    qrOffenHeader.setParam(QStringLiteral("VereinNr"), dm_.VereinNr);
    qrOffenHeader.open();
    selectAll();
}

// The selection holds report ids, not row numbers, so it still fits when a refresh moves the rows.
bool ReportSender::isSelected(int row) const {
    return selected_.contains(intOrZero(qrOffenHeader.valueAt(row, column::ERGEBNISHEADERID)));
}

void ReportSender::toggleSelection(int row) {
    if (row < 0 || row >= qrOffenHeader.rowCount())
        return;
    const int id = intOrZero(qrOffenHeader.valueAt(row, column::ERGEBNISHEADERID));
    // remove() returns false if the id was not selected, and only then is it inserted; one call
    // thus switches the row either way.
    if (!selected_.remove(id))
        selected_.insert(id);
    emit selectionChanged();
}

void ReportSender::selectAll() {
    selected_.clear();
    for (int row = 0; row < qrOffenHeader.rowCount(); ++row)
        selected_.insert(intOrZero(qrOffenHeader.valueAt(row, column::ERGEBNISHEADERID)));
    emit selectionChanged();
}

void ReportSender::clearSelection() {
    selected_.clear();
    emit selectionChanged();
}

// Walks the rows instead of the set: the reports come in the order of the list, and a selected id
// that is no longer listed drops out.
QList<int> ReportSender::selectedReports() const {
    QList<int> reports;
    for (int row = 0; row < qrOffenHeader.rowCount(); ++row)
        if (isSelected(row))
            reports.append(intOrZero(qrOffenHeader.valueAt(row, column::ERGEBNISHEADERID)));
    return reports;
}

// Every text goes into the protocol; showInStatusBar only decides whether the status bar gets it
// too.
void ReportSender::LogSendEvent(const QString& text, bool showInStatusBar) {
    protocol_.append(text);
    if (showInStatusBar)
        emit statusCaption(text);
}

// True means the caller must return at once: the user has already been told by a beep and a
// protocol line.
bool ReportSender::refuseWhileBusy() {
    if (!busy())
        return false;
    interaction().beep();
    LogSendEvent(kAlreadyRunning, false);
    return true;
}

// index counts from 0, so the bar shows what is finished before this report: with 4 reports it
// goes 0, 25, 50, 75. count must not be 0; both callers call this from inside their loop over the
// reports, where there is at least one.
void ReportSender::setProgress(int index, int count) {
    emit progressChanged(int(100.0 / count * index));
}

void ReportSender::Send() {
    if (refuseWhileBusy())
        return;
    // Set before the first question, so it covers the dialogs, the check and the packing too,
    // whereas busy_ covers a single mail. The guard clears it on every way out. It is created only
    // after the busy check, as a refused second call would otherwise clear the flag of the send
    // still running.
    sendRunning_ = true;
    const auto running = qScopeGuard([this] { sendRunning_ = false; });
    const QList<int> reports = selectedReports();

    const QString question =
        reports.size() == 1 ? QStringLiteral("Wollen Sie die Ergebnismeldung wirklich senden?")
                            : QStringLiteral("Wollen Sie die Ergebnismeldungen wirklich senden?");
    if (interaction().ask(question, Interaction::Buttons::YesNo, Interaction::Answer::Yes) !=
        Interaction::Answer::Yes)
        return;
    // Up to here and in the next step a return leaves the user's selection as it is, so a report
    // can be corrected or deselected and the send started again.
    if (!CheckSelectedReports(reports))
        return;
    const FilesOutcome files = CreateTransferFiles(reports);
    if (files == FilesOutcome::NothingToSend)
        return;
    // Marking runs once, after the server that took the mail; a marking error goes to the
    // general error display and never sends the mail a second time.
    if (files == FilesOutcome::Package &&
        mailOverEitherServer(BuildMailSubject(ini_.GueltigerBetreff, context))) {
        MarkReportsAsSent(reports);
        ShowMessage(reports.size() >= 2
                        ? QStringLiteral("Die Meldungen wurden als Paket Erfolgreich gesendet.")
                        : QStringLiteral("Die Meldung wurde Erfolgreich gesendet."));
    }
    // Reached whether or not the mail went out. After a success the refresh in MarkReportsAsSent
    // has run first, so the selection is made from the renewed list; after a failure every open
    // report is selected again, including those the user had deselected.
    selectAll();
}

// Only NotConnected leads to the second server. Refused ends the attempt, since SendReportMail has
// already shown that server's text. When the second server cannot be reached either, the receiver
// is asked to show the protocol.
bool ReportSender::mailOverEitherServer(const QString& subject) {
    MailResult::Outcome outcome = SendReportMail(subject, 1, false);
    if (outcome == MailResult::Outcome::NotConnected) {
        ShowInfo(
            QStringLiteral("Die Email konnte nicht über den Hauptserver versendet werden\r\n"
                           "Es wird ein zweiter Versuch gestartet über den Alternativserver."));
        outcome = SendReportMail(subject, 2, false);
        if (outcome == MailResult::Outcome::NotConnected) {
            ShowInfo(
                QStringLiteral("Die Email konnte auch nicht über den Alternativ-Server\r\n"
                               "versendet werden. Der Verdacht liegt nahe, das an Ihr System\r\n"
                               "das Versenden von POP3 Email an Port 25 nicht möglich ist.\r\n"
                               "Firewall, Virenscanner?"));
            emit protocolRequested();
        }
    }
    return outcome == MailResult::Outcome::Accepted;
}

// Tries server 1 only, with no fallback to the second, and needs neither a selection nor a
// package.
void ReportSender::SendTestMail() {
    if (refuseWhileBusy())
        return;
    switch (SendReportMail(BuildMailSubject(kTestSubject, context), 1, true)) {
        case MailResult::Outcome::Accepted:
            ShowMessage(
                QStringLiteral("Die Test-Email wurde Erfolgreich gesendet.\r\n"
                               "Ob die Email tatsächlich eingegangen ist, \r\n"
                               "kann Ihnen die RWK Sportleitung bestätigen!"));
            break;
        case MailResult::Outcome::NotConnected:
            interaction().showError(
                QStringLiteral("Die Email konnte NICHT versendet werden!\r\n"
                               "Bitte informieren Sie die RWK-Sportleitung!"));
            break;
        case MailResult::Outcome::Refused:
            break;  // the server's text has been shown
    }
}

// The first report that fails stops the whole send, and stoppedReport_ keeps its id. On success
// the progress display stays on, because CreateTransferFiles goes on using it and hides it at its
// end.
bool ReportSender::CheckSelectedReports(const QList<int>& reports) {
    if (reports.isEmpty()) {
        ShowInfo(
            QStringLiteral("Bitte wählen Sie per Doppelklick aus welche\r\n"
                           "Meldungen versendet werden sollen."));
        return false;
    }
    emit progressCaption(QStringLiteral("Prüfe Daten %1 Ergebnismeldungen").arg(reports.size()));
    emit progressShown(true);
    BusyCursorScope busyCursor;
    for (int i = 0; i < reports.size(); ++i) {
        setProgress(i, int(reports.size()));
        if (!checkReport(reports[i])) {
            stoppedReport_ = reports[i];
            emit progressShown(false);
            return false;
        }
    }
    return true;
}

// True means the send may go on. A missing remark or name ends the check outright; team sizes
// outside the limits only lead to a question, which the user can answer with Yes.
bool ReportSender::checkReport(int ergebnisHeaderId) {
    const std::optional<ReportHeaderRow> header = ReadReportHeader(dm_, ergebnisHeaderId);
    if (!header) {
        ShowInfo(QStringLiteral("Die Ergebnismeldung mit der Nr. %1 konnte nicht überprüft "
                                "werden.\r\nBitte melden Sie diesen Vorfall umgehend.")
                     .arg(ergebnisHeaderId));
        // An unreadable header is reported but does not hold up the other reports.
        return true;
    }
    const int minst = header->minSt;
    const int maxst = header->maxSt;

    // MarkReportsAsSent sets this flag, so a report that is open again after an earlier send needs
    // a remark that is more than blanks.
    if (header->checkBemerkung && header->bemerkung.trimmed().isEmpty()) {
        ShowInfo(QStringLiteral(
            "Die aktuelle Meldung wurde bereits gesendet und nachträglich verändert.\r\n"
            "In diesem Fall ist eine Bemerkung notwendig. Wenn Sie die Meldung nicht\r\n"
            "senden wollen, so wählen Sie sie bitte durch Doppelklick ab."));
        return false;
    }
    if (header->unterzeichnet.trimmed().isEmpty()) {
        ShowInfo(
            QStringLiteral("Bitte geben Sie noch Ihren Namen in das Feld \"Erfasst durch\" ein"));
        return false;
    }
    // The question comes only when the count is too low: with minst 5, four scores ask and five do
    // not. The guest team is checked only after the home team has passed or been confirmed.
    if (CountTeamScores(Side::Heim, ergebnisHeaderId) < minst &&
        !confirmDespite(
            QStringLiteral("Die Heimmannschaft hat weniger als %1 Einzelergebnisse").arg(minst)))
        return false;
    if (CountTeamScores(Side::Gast, ergebnisHeaderId) < minst &&
        !confirmDespite(
            QStringLiteral("Die Gastmannschaft hat weniger als %1 Einzelergebnisse").arg(minst)))
        return false;
    // Regular shooters are named in the first round only.
    if (header->durchgangNr != 1)
        return true;
    // Both limits are inclusive: with minst 4 and maxst 6, three or seven regular shooters lead to
    // a question, four to six do not.
    for (const auto& [side, team] : {std::pair{Side::Heim, QStringLiteral("Heimmannschaft")},
                                     std::pair{Side::Gast, QStringLiteral("Gastmannschaft")}}) {
        const int regular = CountRegularShooters(side, ergebnisHeaderId);
        if (regular < minst &&
            !confirmDespite(QStringLiteral("Die %1 hat weniger als %2 Stammschützen angemeldet")
                                .arg(team, QString::number(minst))))
            return false;
        if (regular > maxst &&
            !confirmDespite(QStringLiteral("Die %1 hat mehr als %2 Stammschützen angemeldet")
                                .arg(team, QString::number(maxst))))
            return false;
    }
    return true;
}

// The condition is joined into the SQL text as it stands, so it has to be a fixed text like those
// of the two callers; id and side are bound as parameters.
int ReportSender::countRows(const QString& condition, Side side, int ergebnisHeaderId) {
    QSqlQuery query = dm_.Execute(QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNG m "
                                                 "WHERE m.ERGEBNISHEADERID = :ergebnisheaderid "
                                                 "AND m.ERGEBNISTYP = :ergebnistyp AND ") +
                                      condition,
                                  {{QStringLiteral("ergebnisheaderid"), ergebnisHeaderId},
                                   {QStringLiteral("ergebnistyp"), SideLetter(side)}});
    return query.next() ? query.value(0).toInt() : 0;
}

// A score of 0 or NULL does not count, so a shooter who is entered without a result does not help
// the team reach its minimum.
int ReportSender::CountTeamScores(Side side, int ergebnisHeaderId) {
    return countRows(QStringLiteral("(m.MW = 'J') AND (m.RINGE > 0)"), side, ergebnisHeaderId);
}

// Counts by the mark alone, whatever the shooter scored.
int ReportSender::CountRegularShooters(Side side, int ergebnisHeaderId) {
    return countRows(QStringLiteral("(m.st = 'J')"), side, ergebnisHeaderId);
}

// The single files are needed only until the package is built. The return value is computed before
// the guards run, so BuildTransferPackage still finds them; afterwards they are deleted, on
// success as well.
ReportSender::FilesOutcome ReportSender::CreateTransferFiles(const QList<int>& reports) {
    BusyCursorScope busyCursor;
    emit progressShown(true);
    const auto hideProgress = qScopeGuard([this] { emit progressShown(false); });
    QStringList files;
    // A failure on the way (a full disk) leaves none of this send's files behind.
    const auto removeFiles = qScopeGuard([&files] {
        for (const QString& file : std::as_const(files))
            QFile::remove(file);
    });
    for (int i = 0; i < reports.size(); ++i) {
        const std::optional<TransferReport> report = ReadTransferReport(dm_, reports[i]);
        // A report that cannot be read is left out, and the caption counts the files written
        // rather than the reports visited. Only when no file at all results is there nothing to
        // send.
        if (!report)
            continue;
        setProgress(i, int(reports.size()));
        files.append(WriteTransferFile(dm_, context, *report));
        emit progressCaption(QStringLiteral("Erzeuge Dateien %1").arg(files.size()));
    }
    if (files.isEmpty()) {
        ShowInfo(QStringLiteral("Es gibt nichts zum versenden"));
        return FilesOutcome::NothingToSend;
    }
    // Kept in a member because SendReportMail attaches this file and MarkReportsAsSent deletes it.
    // It stays after a failed attempt, so the second server can be given the same package.
    packagePath_ = TransferPackagePath(context);
    return BuildTransferPackage(files, packagePath_) ? FilesOutcome::Package
                                                     : FilesOutcome::NoPackage;
}

// Runs one mail over one server and returns its outcome. Refused is shown to the user here; the
// text for a failed connection is left to the callers, who word it differently for server 1,
// server 2 and the test mail.
MailResult::Outcome ReportSender::SendReportMail(const QString& subject, int server, bool test) {
    if (!test && !QFileInfo::exists(packagePath_)) {
        ShowInfo(QStringLiteral("Die Versanddatei wurde nicht erzeugt"));
        return MailResult::Outcome::NotConnected;
    }
    // Has to come before busy_ is set and the cleanup guard exists, otherwise a refused call would
    // reset the flag and the attachment size of the mail under way.
    if (busy_) {
        interaction().beep();
        LogSendEvent(kAlreadyRunning, false);
        return MailResult::Outcome::NotConnected;
    }
    busy_ = true;
    // Each attempt starts with an empty protocol, so after a try over the second server the lines
    // of the first are gone.
    protocol_.clear();
    emit busyIndicatorShown(true);
    // Empty until the session stands, and declared before the guard so that the guard can still
    // reset it. The flag is cleared first there, so a slot called directly by the signals finds no
    // mail running.
    std::optional<BusyCursorScope> busyCursor;
    const auto cleanup = qScopeGuard([this, &busyCursor] {
        busy_ = false;
        attachmentSize_ = 0;
        emit progressShown(false);
        busyCursor.reset();
        emit busyIndicatorShown(false);
    });

    MailMessage message;
    message.date = clock_.now();
    message.from = ini_.GueltigerAbsenderEmail;
    message.subject = subject;
    message.body = test ? QStringLiteral("Test-Email") : QStringLiteral("Ergebnismeldung");
    if (!test) {
        message.attachment = packagePath_;
        // Must be set before send(), as the progress handler divides by it while the message goes
        // out.
        attachmentSize_ = GetFileSize64(packagePath_);
    }
    // The bar appears once the session stands, as the message is about to go out.
    QMetaObject::Connection ready = connect(&mail, &SmtpClient::sessionReady, this, [&] {
        emit progressChanged(0);
        emit progressCaption(test ? QStringLiteral("Test-Email werden übertragen")
                                  : QStringLiteral("Meldungen werden übertragen"));
        emit progressShown(true);
        busyCursor.emplace();
    });
    const MailResult result = mail.send(MailServerFromSettings(ini_, server), message);
    // The lambda refers to locals of this call, and mail outlives them; left connected, it would
    // also run a second time with the next mail.
    disconnect(ready);

    if (result.outcome != MailResult::Outcome::Accepted)
        LogSendEvent(result.text, false);
    if (result.outcome == MailResult::Outcome::Refused)
        ShowInfo(result.text);
    return result.outcome;
}

// All reports of a package get the same time, read once. The refresh drops them from the list,
// which holds only rows without GESENDET, and the package is deleted last, once every report is
// marked.
void ReportSender::MarkReportsAsSent(const QList<int>& reports) {
    const QDateTime gesendet = clock_.now();
    for (const int id : reports)
        dm_.Execute(QStringLiteral("update ERGEBNISMELDUNGHEADER"
                                   "   set GESENDET = :gesendet"
                                   "     , CHECKBEMERKUNG = 'J'"
                                   " where ERGEBNISHEADERID = :HeaderID"),
                    {{QStringLiteral("gesendet"), gesendet}, {QStringLiteral("HeaderID"), id}});
    qrOffenHeader.refresh();
    QFile::remove(packagePath_);
}

}  // namespace ovilar
