/*
 * Picks, from a list of server entries, the messages that concern one number and aren't in the
 * local folder yet, and downloads them one after another. Selection hands on the entries as the
 * server wrote them, since the URL is built from the raw entry while the local name is cut from it
 * again. The download keeps one request and one open file at a time; `next_` carries the position
 * between starting a file and its end.
 */
#include "messages.h"

#include <QDir>
#include <QFileInfo>

#include "common/cp1252.h"
#include "common/utils.h"

namespace ovilar {

QString MessageFolder() {
    return ProgramDir() + QStringLiteral("/Nachrichten");
}

// The name starts after the last separator of any kind: "a\b:c.txt" gives "c.txt". A separator
// that doesn't occur yields -1 + 1 = 0 and leaves `start` alone. An empty result means the entry
// can't be used as a file name.
QString MessageFileName(const QString& entry) {
    qsizetype start = 0;
    for (QChar separator : {QLatin1Char('\\'), QLatin1Char(':'), QLatin1Char('/')})
        start = std::max(start, entry.lastIndexOf(separator) + 1);
    const QString name = entry.mid(start);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    for (QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return QString();
    }
    return name;
}

// The second field, between underscores, decides, and "0" matches every number: "5_7.txt" is for
// 7, "5_0_x.txt" for all. The comparison is textual, so "07" doesn't match 7.
bool IsMessageFor(const QString& fileName, int vereinNr) {
    const QString base = QFileInfo(fileName).completeBaseName();
    const QStringList parts = base.split(QLatin1Char('_'));
    if (parts.size() < 2)
        return false;
    return parts[1] == QLatin1String("0") || parts[1] == QString::number(vereinNr);
}

QStringList SelectNewMessages(const QStringList& entries, int vereinNr, const QString& folder,
                              QStringList* refused) {
    QStringList selected;
    const QDir dir(folder);
    for (const QString& entry : entries) {
        if (entry == QLatin1String(".") || entry == QLatin1String(".."))
            continue;
        const QString name = MessageFileName(entry);
        if (name.isEmpty()) {
            if (refused)
                refused->append(entry);
            continue;
        }
        // Entries dropped here don't go into `refused`, which holds just those without a usable
        // name.
        if (!IsMessageFor(name, vereinNr) || dir.exists(name))
            continue;
        selected.append(entry);
    }
    return selected;
}

// `dataHttpRoot` must end with a slash. The encoding changes the request: "ä" becomes %E4 in
// CP1252 but %C3%A4 in UTF-8.
QUrl MessageUrl(const QString& dataHttpRoot, const QString& entry, bool namesInUtf8) {
    const QByteArray name = namesInUtf8 ? entry.toUtf8() : encodeCp1252(entry);
    return QUrl(dataHttpRoot + QStringLiteral("Nachrichten/") +
                    QString::fromLatin1(name.toPercentEncoding()),
                QUrl::StrictMode);
}

MessageDownload::MessageDownload(NetworkLimits limits, QString trust, QObject* parent)
    : QObject(parent), get_(limits, std::move(trust)) {
    connect(&get_, &HttpGet::progress, this,
            [this](qint64 received, qint64 total) { emit fileProgress(next_, received, total); });
    connect(&get_, &HttpGet::finished, this, &MessageDownload::jobEnded);
}

MessageDownload::~MessageDownload() = default;

void MessageDownload::start(const QString& dataHttpRoot, const QStringList& entries,
                            const QString& folder, bool namesInUtf8) {
    Q_ASSERT(!running_);
    root_ = dataHttpRoot;
    folder_ = folder;
    namesInUtf8_ = namesInUtf8;
    entries_ = entries;
    next_ = 0;
    saved_.clear();
    running_ = true;
    QDir().mkpath(folder_);
    startNext();
}

void MessageDownload::startNext() {
    while (next_ < entries_.size()) {
        // From here on `next_` is the current file's number counted from 1, as `fileProgress`
        // reports it; `jobEnded` finds the entry at `next_ - 1`.
        const QString entry = entries_[next_++];
        const QString name = MessageFileName(entry);
        if (name.isEmpty())
            continue;
        // Written under a temporary name and renamed when complete, so that a cut download
        // never looks like a message.
        file_ = std::make_unique<QSaveFile>(QDir(folder_).filePath(name));
        if (!file_->open(QIODevice::WriteOnly)) {
            emit fileFailed(entry, file_->errorString());
            file_.reset();
            continue;
        }
        get_.start(MessageUrl(root_, entry, namesInUtf8_), file_.get(), kMaxMessageBytes,
                   QByteArray(kMessageAgent));
        // The file's number shows from its start, also when the server has no such file.
        emit fileProgress(next_, 0, -1);
        return;
    }
    // Cleared before the signal, so receivers of `finished` may call `start` again. With nothing
    // to fetch, the signal comes from inside `start`.
    running_ = false;
    emit finished(saved_);
}

void MessageDownload::jobEnded(const QString& errorText) {
    const QString entry = entries_[next_ - 1];
    QString failure = errorText;
    // The commit gives the file its final name, so it's tried only after a transfer without error,
    // and its own failure counts too.
    if (failure.isEmpty() && !file_->commit())
        failure = file_->errorString();
    if (failure.isEmpty()) {
        saved_.append(MessageFileName(entry));
    } else {
        file_->cancelWriting();
        emit fileFailed(entry, failure);
    }
    file_.reset();
    startNext();
}

}  // namespace ovilar
