#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include "common/clock.h"
#include "common/utils.h"
#include "db/live_dataset.h"
#include "db/records.h"
#include "db/settings.h"
#include "db/tdm1.h"
#include "transfer/send_protocol.h"
#include "transfer/smtp_client.h"
#include "transfer/transfer_file.h"

namespace ovilar {

// What the send dialog does, without its window: the list of the club's unsent reports with
// the user's choice, the checks before sending, the transfer files and package, the mail over
// the main and the alternative server, and the marking of the sent reports. Notices and
// questions go through the interaction port; the window follows the signals.
class ReportSender : public QObject {
    Q_OBJECT
public:
    enum class FilesOutcome { Package, NoPackage, NothingToSend };

    // The clock dates the mail and the sent reports.
    ReportSender(Tdm1& dm, const TdmINI& ini, SendProtocol& protocol,
                 const Clock& clock = SystemClock(), QObject* parent = nullptr);

    // qrOffenHeader: the club's unsent reports by match day (read-only).
    LiveDataset qrOffenHeader;
    // The mail client, with its time limits.
    SmtpClient mail;
    // What the transfer files take from the session; read by Open, adjustable before a send.
    TransferContext context;

    // Reads the session's context, opens the list and selects every report.
    void Open();

    // The choice, kept by ERGEBNISHEADERID.
    bool isSelected(int row) const;
    void toggleSelection(int row);
    void selectAll();
    void clearSelection();
    // The chosen reports in list order.
    QList<int> selectedReports() const;

    // The report at which a check last stopped a send; 0 when none did.
    int stoppedReport() const { return stoppedReport_; }
    // A transmission (or a send that leads to one) is running.
    bool busy() const { return busy_ || sendRunning_; }
    QString packagePath() const { return packagePath_; }

    // acSenden: confirm, check, write and pack, mail over server 1 then server 2, mark.
    void Send();
    // acTestEmailSenden: a mail without attachment over server 1.
    void SendTestMail();

    // The steps of a send, in the order Send runs them.
    bool CheckSelectedReports(const QList<int>& reports);
    FilesOutcome CreateTransferFiles(const QList<int>& reports);
    // Accepted; Refused, its text shown; NotConnected when the attempt did not reach the point
    // where the server could take or refuse the mail (no connection, a failed preparation, a
    // missing package, a transmission already running): the alternative server may take over.
    MailResult::Outcome SendReportMail(const QString& subject, int server, bool test);
    void MarkReportsAsSent(const QList<int>& reports);

    int CountTeamScores(Side side, int ergebnisHeaderId);
    int CountRegularShooters(Side side, int ergebnisHeaderId);
    void LogSendEvent(const QString& text, bool showInStatusBar);

signals:
    void selectionChanged();
    void progressShown(bool visible);
    void progressChanged(int percent);
    void progressCaption(const QString& caption);
    void busyIndicatorShown(bool visible);
    void statusCaption(const QString& text);
    // After the second failed attempt: the user should read the server dialogue.
    void protocolRequested();

private:
    bool refuseWhileBusy();
    // Server 1, else server 2; true when one of them accepted the mail.
    bool mailOverEitherServer(const QString& subject);
    bool checkReport(int ergebnisHeaderId);
    int countRows(const QString& condition, Side side, int ergebnisHeaderId);
    void setProgress(int index, int count);

    Tdm1& dm_;
    const TdmINI& ini_;
    const Clock& clock_;
    SendProtocol& protocol_;
    QSet<int> selected_;
    int stoppedReport_ = 0;
    QString packagePath_;
    bool busy_ = false;
    bool sendRunning_ = false;
    qint64 attachmentSize_ = 0;
};

}  // namespace ovilar
