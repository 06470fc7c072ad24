#pragma once

#include <QList>
#include <QObject>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>
#include <memory>

#include "online/server_lookup.h"

namespace ovilar {

// The folder of the fetched messages: "Nachrichten" in the data folder.
QString MessageFolder();

// A message file larger than this is not fetched.
inline constexpr qint64 kMaxMessageBytes = 20 << 20;
// The name the download jobs give themselves.
inline constexpr char kMessageAgent[] = "WebCopy";

// The bare file name of a server entry: what follows the last backslash, colon or slash. Empty
// when that is no name a file may be saved under: empty, "." or "..", or with a control
// character.
QString MessageFileName(const QString& entry);

// Whether a message file is meant for club `vereinNr`: the second "_"-separated part of its
// base name is "0" (every club) or the club number written in decimal, compared as text.
bool IsMessageFor(const QString& fileName, int vereinNr);

// The entries of a message lookup that are new for the club, in the answer's order and as
// received: addressed to it (or to every club) and not yet in `folder`. Entries that are no
// safe file name are left out and named in `refused`.
QStringList SelectNewMessages(const QStringList& entries, int vereinNr, const QString& folder,
                              QStringList* refused = nullptr);

// The address a message entry is fetched from: `dataHttpRoot`, "Nachrichten/" and the entry,
// percent-encoded as one path segment, in the encoding the lookup answer came in (a server that
// names its files in Windows-1252 finds them only under those bytes).
QUrl MessageUrl(const QString& dataHttpRoot, const QString& entry, bool namesInUtf8 = true);

// DownloadMessages: fetches message entries one after the other into the message folder, each
// under its bare file name. A file appears only when it arrived whole; a job that fails leaves
// nothing behind and the next job runs.
class MessageDownload : public QObject {
    Q_OBJECT
public:
    MessageDownload(NetworkLimits limits, QString trust, QObject* parent = nullptr);
    ~MessageDownload() override;

    void start(const QString& dataHttpRoot, const QStringList& entries,
               const QString& folder = MessageFolder(), bool namesInUtf8 = true);
    bool running() const { return running_; }

signals:
    // `number` counts the jobs from 1; `total` is the file's full size (-1 while unknown).
    void fileProgress(int number, qint64 received, qint64 total);
    // A job that failed, with the reason, for the error log.
    void fileFailed(const QString& entry, const QString& errorText);
    // Every job has ended; the names of the files saved.
    void finished(const QStringList& savedFiles);

private:
    void startNext();
    void jobEnded(const QString& errorText);

    HttpGet get_;
    QString root_;
    QString folder_;
    bool namesInUtf8_ = true;
    QStringList entries_;
    int next_ = 0;
    bool running_ = false;
    std::unique_ptr<QSaveFile> file_;
    QStringList saved_;
};

}  // namespace ovilar
