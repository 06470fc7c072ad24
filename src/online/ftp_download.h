#pragma once

#include <QLocale>
#include <QObject>
#include <QString>

#include <memory>

namespace ovilar {

class CurlMultiSocket;
class TdmINI;

// One FTP server and its account.
struct FtpServer {
    QString host;
    int port = 21;
    QString user;
    QString password;
    bool passive = true;
    // A CA certificate file, or "sha256//<Base64>" of the server's public key; empty: the
    // system's CAs.
    QString trust;
    // The login may go in plain text when the server offers no TLS (its own setting).
    bool plainTextAllowed = false;
};

// The pass-data server of Security.INI (section DatenUpdate; FtpZertifikat, FtpKlartext).
FtpServer PassDataFtpServer(const TdmINI& ini);

// The program's own limits: connecting (greeting, TLS, login) and waiting for the server.
struct FtpTimeouts {
    int connectSeconds = 30;
    int silenceSeconds = 60;
    // The whole operation: a server that drips a byte now and then never falls silent.
    int totalSeconds = 30 * 60;
};

struct FtpOutcome {
    bool ok = false;
    bool cancelled = false;
    QString error;     // German, for the user; never holds the password
    qint64 size = -1;  // the server's answer to SIZE; -1 when it did not answer 213
    qint64 bytes = 0;  // received (a download)
    QString path;      // the complete file (a download that succeeded)
};

// FTP with libcurl, driven by the sockets and curl's timers (CurlMultiSocket): nothing blocks
// and nothing waits in a loop of its own; the outcome comes by `finished`. Logs in with the
// account inside TLS (AUTH TLS; plain text only where the server's setting allows it), changes to
// the folder in one CWD and asks the file's SIZE, in binary mode, passive or active as the server
// says.
//
// A download is written under a temporary name in the target folder and gets its own name only
// when it is complete and its length matches SIZE and the size the caller expects; otherwise,
// and when cancelled, nothing is left. One operation at a time; the object may be reused.
// Receivers must not delete the object from its signals (deleteLater does).
class FtpDownload : public QObject {
    Q_OBJECT
public:
    explicit FtpDownload(FtpServer server, QObject* parent = nullptr);
    ~FtpDownload() override;

    FtpTimeouts timeouts;

    // SIZE of folder/file: `finished` with `size` (-1 when the server did not answer 213).
    void querySize(const QString& folder, const QString& file);
    // RETR of folder/file into targetFolder/file; `expectedSize` -1 when unknown. A file
    // growing beyond `maxBytes` (-1: no limit) is refused as it arrives.
    void download(const QString& folder, const QString& file, const QString& targetFolder,
                  qint64 expectedSize = -1, qint64 maxBytes = -1);
    // Stops a running operation: the transfer ends, the partial file goes, `finished` reports
    // `cancelled` from the event loop.
    void cancel();
    bool busy() const;

signals:
    // The server's answer to SIZE, as soon as it is known.
    void sizeKnown(qint64 size);
    // Each block that arrived: the bytes so far and the size known so far (-1: unknown).
    void progress(qint64 bytes, qint64 total);
    // A command sent or a reply received, the password masked.
    void status(const QString& text);
    void finished(const ovilar::FtpOutcome& outcome);

public:
    struct Run;

private:
    void start(const QString& folder, const QString& file, const QString& targetFolder,
               qint64 expectedSize, qint64 maxBytes, bool body);
    void abortNow();
    void end(int code);

    FtpServer server_;
    std::unique_ptr<CurlMultiSocket> multi_;
    std::unique_ptr<Run> run_;
};

// The update dialog's line while a download runs: "Download speed " and the speed in KB/s with
// two decimals (the locale's separator), "; ", and when the speed is known the remaining time
// "verbleibende Zeit  h:mm:ss" with each field two characters wide, blank-padded ("%2d:%2d:%2d").
// `maximum` is the size the download is expected to reach.
QString DownloadStatusText(qint64 bytes, qint64 maximum, qint64 elapsedMilliseconds,
                           const QLocale& locale = QLocale());

}  // namespace ovilar
