/*
 * Fetches one file from an FTP server, or only asks its size, through libcurl and the Qt event
 * loop. querySize() and download() share start(), which checks the settings, creates a Run and
 * hands its handle to the multi socket; curl's callbacks then record size, bytes and failures in
 * that Run. end() turns the curl result and those records into one outcome. A download is written
 * to a temporary file beside its target and renamed only when complete. One operation runs at a
 * time, and run_ is emptied before the outcome is reported, so a slot may start the next.
 */
#include "ftp_download.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <new>
#include <optional>
#include <system_error>

#include "db/settings.h"
#include "transfer/curl_library.h"
#include "transfer/curl_multi_socket.h"

namespace ovilar {

namespace {

// The silence check runs just after curl's own reply limit has passed.
constexpr std::chrono::milliseconds kSilenceMargin{100};

// Cleaning up a handle can still call its callbacks, so what they use has to exist until then.
struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The last line of a reply: three digits and a blank.
std::optional<int> replyCode(const QByteArray& line) {
    // "213 2048" gives 213; "213-More" is a line inside a longer reply and gives nothing.
    if (line.size() < 4 || line.at(3) != ' ')
        return std::nullopt;
    bool ok = false;
    const int code = line.left(3).toInt(&ok);
    return ok ? std::optional<int>(code) : std::nullopt;
}

// The URL's path: the folder as one CWD (an absolute folder keeps its leading "/"), then the
// file. Each part is percent-encoded, so blanks, "#" or "%" in names stay names.
QByteArray serverPath(const QString& folder, const QString& file) {
    // Folder "/pub/a b/" and file "x#1.zip" give "//pub/a%20b/x%231.zip": the split yields an
    // empty first part, and the double slash marks the folder as absolute. Folder "pub" gives
    // "/pub/...", relative to the login folder, and an empty folder just the file.
    QByteArray path = "/";
    const QString trimmed =
        folder.endsWith(QLatin1Char('/')) && folder.size() > 1 ? folder.chopped(1) : folder;
    if (!trimmed.isEmpty()) {
        QByteArrayList parts;
        for (const QString& part : trimmed.split(QLatin1Char('/')))
            parts.append(QUrl::toPercentEncoding(part));
        path += parts.join('/') + '/';
    }
    return path + QUrl::toPercentEncoding(file);
}

// libcurl before 8.0 starts no TLS on a data connection the server opened (active mode): the
// transfer would wait out the silence limit and fail without a reason the user could act on.
bool activeModeSpeaksTls() {
    // version_num holds one byte each for major, minor and patch: 7.88.1 is 0x075801 and lies
    // below 0x080000.
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && info->version_num >= 0x080000;
}

}  // namespace

// One operation: the curl handle, the file being written and what curl's callbacks learn.
// curl keeps pointers into it, so it stays where it was made.
struct FtpDownload::Run : CurlDialogue {
    FtpDownload* owner = nullptr;
    // Tells a queued call whether its operation is still the current one; an address would not do,
    // as a later Run may get the same.
    quint64 id = 0;
    bool body = true;  // a download; false: SIZE only
    QString folder;
    QString file;
    QString target;  // the final path of a download
    // Here and in the other byte counts that start at -1, a negative value means not known or no
    // limit.
    qint64 expected = -1;
    qint64 maxBytes = -1;
    std::unique_ptr<QTemporaryFile> temp;
    char errorText[CURL_ERROR_SIZE] = {};
    // Set when SIZE is sent and cleared by the next complete reply, which is how the answer is
    // matched to the question.
    bool awaitingSize = false;
    qint64 size = -1;
    qint64 announced = -1;  // curl's idea of the length (SIZE or the 150 reply)
    qint64 bytes = 0;
    // curl reports just a write error when onWrite() returns too little; this flag and the next
    // tell end() the real reason.
    bool overflow = false;
    bool writeFailed = false;
    bool cancelled = false;
    QElapsedTimer started;
    QByteArray lastReply;
    std::unique_ptr<curl_slist, ListFree> commands;
    std::unique_ptr<CURL, EasyCleanup> easy;  // last: it goes first

    // Hides the password where it turns up in a status line or an error. An empty one is left out,
    // because replacing an empty string would insert the stars between the characters.
    QString masked(const QString& text) const {
        const QString& password = owner->server_.password;
        if (password.isEmpty())
            return text;
        QString shown = text;
        return shown.replace(password, QStringLiteral("****"));
    }

    // The most bytes the file may have: the least of what SIZE, the transfer and the caller said.
    qint64 limit() const {
        // Negative values are skipped. With size 1000, expected 1200 and maxBytes 5000 the result
        // is 1000; with nothing known it is -1, which onWrite() takes as unlimited.
        qint64 least = -1;
        for (const qint64 value : {size, announced, expected, maxBytes})
            if (value >= 0 && (least < 0 || value < least))
                least = value;
        return least;
    }

    // The total for the progress display, the server's SIZE answer first. maxBytes is left out, as
    // it is a ceiling and not a length.
    qint64 total() const {
        if (size >= 0)
            return size;
        return announced >= 0 ? announced : expected;
    }

    void serverLine(const QByteArray& line) override {
        emit owner->status(masked(QStringLiteral("S: ") + QString::fromUtf8(line)));
        const std::optional<int> code = replyCode(line);
        if (!code)
            return;
        lastReply = line;
        if (awaitingSize) {
            awaitingSize = false;
            bool ok = false;
            // "213 2048" gives 2048, while a refusal such as 550 or an unreadable number gives -1.
            // sizeKnown is sent in both cases, so a listener does not wait for a size that will
            // not come.
            const qint64 value = line.mid(4).trimmed().toLongLong(&ok);
            size = *code == 213 && ok && value >= 0 ? value : -1;
            emit owner->sizeKnown(size);
        }
    }

    void clientLine(const QByteArray& line) override {
        const QByteArray upper = line.left(5).toUpper();
        QString shown = QString::fromUtf8(line);
        if (upper.startsWith("PASS"))
            shown = QStringLiteral("PASS ****");
        if (upper == "SIZE ")
            awaitingSize = true;
        emit owner->status(masked(QStringLiteral("C: ") + shown));
    }
};

namespace {

using Run = FtpDownload::Run;

// A return value other than the number of bytes offered makes curl end the transfer with a write
// error; that is how a cancel, an overflow and a disk error stop it.
size_t onWrite(char* data, size_t size, size_t count, void* user) {
    Run& run = *static_cast<Run*>(user);
    const qint64 n = qint64(size * count);
    if (run.cancelled)
        return 0;
    curl_off_t length = -1;
    if (curl_easy_getinfo(run.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
            CURLE_OK &&
        length >= 0)
        run.announced = qint64(length);
    // Checked before writing, so a block that would pass the limit is refused whole: with 900 of
    // 1000 bytes stored, a block of 200 leaves the file at 900.
    const qint64 limit = run.limit();
    if (limit >= 0 && run.bytes + n > limit) {
        run.overflow = true;
        return 0;
    }
    if (!run.temp || run.temp->write(data, n) != n) {
        run.writeFailed = true;
        return 0;
    }
    run.bytes += n;
    emit run.owner->progress(run.bytes, run.total());
    return size_t(n);
}

// SIZE alone: curl hands over what it learnt as header lines; the program has it already.
size_t onDiscard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// A non-zero return makes curl abort the transfer. curl also calls this while no data arrives,
// when onWrite() is not called.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Run*>(user)->cancelled ? 1 : 0;
}

}  // namespace

// The values are assigned by position and must keep the order of FtpServer's members. For the two
// switches only 1 means on; any other value gives active mode or no permission for plain text.
FtpServer PassDataFtpServer(const TdmINI& ini) {
    return {ini.FtpHost,
            ini.FtpPort,
            ini.FtpUser,
            ini.FtpPasswort,
            ini.FtpPassiveMode == 1,
            ini.FtpZertifikat,
            ini.FtpKlartext == 1};
}

FtpDownload::FtpDownload(FtpServer server, QObject* parent)
    : QObject(parent), server_(std::move(server)), multi_(std::make_unique<CurlMultiSocket>()) {
    connect(multi_.get(), &CurlMultiSocket::finished, this, [this](CURL* easy, CURLcode code) {
        if (run_ && run_->easy.get() == easy)
            end(int(code));
    });
}

// An unfinished transfer is taken off the multi handle before Run frees the easy handle and the
// memory the callbacks point to. No finished signal is sent here.
FtpDownload::~FtpDownload() {
    if (run_ && run_->easy)
        multi_->remove(run_->easy.get());
}

bool FtpDownload::busy() const {
    return run_ != nullptr;
}

void FtpDownload::querySize(const QString& folder, const QString& file) {
    start(folder, file, QString(), -1, -1, false);
}

void FtpDownload::download(const QString& folder, const QString& file, const QString& targetFolder,
                           qint64 expectedSize, qint64 maxBytes) {
    start(folder, file, targetFolder, expectedSize, maxBytes, true);
}

void FtpDownload::start(const QString& folder, const QString& file, const QString& targetFolder,
                        qint64 expectedSize, qint64 maxBytes, bool body) {
    if (run_)
        return;  // one operation at a time
    static quint64 lastId = 0;
    run_ = std::make_unique<Run>();
    Run& run = *run_;
    run.owner = this;
    run.id = ++lastId;
    run.body = body;
    run.folder = folder;
    run.file = file;
    run.expected = expectedSize;
    run.maxBytes = maxBytes;

    const QString host = server_.host.trimmed();
    QString problem;
    if (host.isEmpty())
        problem = QStringLiteral("Es ist kein FTP-Server eingestellt.");
    else if (server_.port <= 0 || server_.port > 65535)
        problem = QStringLiteral("Der Port %1 des FTP-Servers %2 ist ungültig.")
                      .arg(QString::number(server_.port), host);
    else if (file.isEmpty() || file == QLatin1String(".") || file == QLatin1String("..") ||
             std::any_of(file.begin(), file.end(), [](QChar c) {
                 // A slash would lead out of the target folder, and a line break would split the
                 // SIZE command, which carries the name unencoded.
                 return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20;
             }))
        problem = QStringLiteral("Der Dateiname \"%1\" ist ungültig.").arg(file);
    if (problem.isEmpty())
        problem = CurlProblem();
    if (problem.isEmpty() && !server_.passive && !server_.plainTextAllowed &&
        !activeModeSpeaksTls())
        problem =
            QStringLiteral(
                "Der aktive FTP-Modus lässt sich mit der verschlüsselten Verbindung zum FTP-Server "
                "%1 nicht verwenden; bitte den passiven Modus einstellen (FtpPassiveMode=1).")
                .arg(host);
    if (problem.isEmpty() && body) {
        // The temporary file lies in the target folder, so the later rename stays within one file
        // system. For "a.zip" its name is ".a.zip." and six characters that QTemporaryFile fills
        // in.
        run.target = QDir(targetFolder).filePath(file);
        run.temp = std::make_unique<QTemporaryFile>(
            QDir(targetFolder).filePath(QLatin1Char('.') + file + QStringLiteral(".XXXXXX")));
        if (!run.temp->open())
            problem = QStringLiteral("Die Datei %1 kann nicht geschrieben werden.")
                          .arg(QDir::toNativeSeparators(run.target));
    }
    if (problem.isEmpty())
        if (CURL* easy = curl_easy_init())
            run.easy.reset(easy);
    if (problem.isEmpty() && !run.easy)
        throw std::bad_alloc();
    if (!problem.isEmpty()) {
        // Reported from the event loop, as every other end.
        const quint64 id = run.id;
        // Queued, so the caller gets control back before the report comes. The id test drops the
        // report if its operation is no longer the current one.
        QMetaObject::invokeMethod(
            this,
            [this, id, problem] {
                if (!run_ || run_->id != id)
                    return;
                FtpOutcome outcome;
                outcome.error = run_->masked(problem);
                run_.reset();
                emit finished(outcome);
            },
            Qt::QueuedConnection);
        return;
    }

    CURL* e = run.easy.get();
    QByteArray url = "ftp://";
    // A colon in the host means an IPv6 address, which needs brackets to keep it apart from the
    // port: "::1" with port 21 becomes "[::1]:21".
    url += host.contains(QLatin1Char(':')) ? '[' + host.toUtf8() + ']' : host.toUtf8();
    url += ':' + QByteArray::number(server_.port) + serverPath(folder, file);
    // curl copies string options, so temporaries will do here; the error buffer, the command list
    // and the Run pointer are not copied and have to live as long as the handle uses them.
    curl_easy_setopt(e, CURLOPT_URL, url.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, run.errorText);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_USERNAME, server_.user.toUtf8().constData());
    curl_easy_setopt(e, CURLOPT_PASSWORD, server_.password.toUtf8().constData());
    // The folder in one CWD, as the server names it.
    curl_easy_setopt(e, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    // Binary transfer: in text mode line ends may be converted, and the byte counts compared in
    // end() would no longer match.
    curl_easy_setopt(e, CURLOPT_TRANSFERTEXT, 0L);
    // Passive: curl tries EPSV, then PASV. Active: the data connection comes to the address of
    // the control connection.
    curl_easy_setopt(e, CURLOPT_FTPPORT, server_.passive ? nullptr : "-");
    curl_easy_setopt(e, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
    SetCurlTrust(e, server_.trust);
    RequireCurlTls(e, server_.plainTextAllowed);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, long(timeouts.connectSeconds));
    curl_easy_setopt(e, CURLOPT_ACCEPTTIMEOUT_MS, long(timeouts.connectSeconds) * 1000L);
    curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(timeouts.silenceSeconds));
    // Less than 1 byte per second for silenceSeconds counts as silence. CURLOPT_TIMEOUT limits the
    // whole operation, however fast it runs.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(timeouts.silenceSeconds));
    curl_easy_setopt(e, CURLOPT_TIMEOUT, long(timeouts.totalSeconds));
    run.started.start();
    // The session ends with the operation (QUIT), before the outcome is reported.
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    // curl passes on the dialogue only in verbose mode; without it Run would see neither the SIZE
    // answer nor the last reply.
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
    WatchCurlDialogue(e, run);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &run);
    if (body) {
        // curl would cut the file at the length SIZE announced and call that complete; the
        // program asks SIZE itself (a refusal is no error: "*") and sees every byte that comes.
        curl_easy_setopt(e, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
        run.commands.reset(
            curl_slist_append(nullptr, (QByteArray("*SIZE ") + file.toUtf8()).constData()));
        if (!run.commands)
            throw std::bad_alloc();
        // PREQUOTE commands are sent after the folder change and the type setting, so the bare
        // file name is enough and SIZE counts binary bytes.
        curl_easy_setopt(e, CURLOPT_PREQUOTE, run.commands.get());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onWrite);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &run);
    } else {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onDiscard);
    }
    multi_->setSilenceCheck(std::chrono::seconds(timeouts.silenceSeconds) + kSilenceMargin);
    multi_->add(e);
}

void FtpDownload::cancel() {
    if (!run_ || run_->cancelled)
        return;
    run_->cancelled = true;
    // curl stops at its next callback; a server that has fallen silent gives none, so the
    // transfer is also taken away from the event loop.
    const quint64 id = run_->id;
    // cancel() may be called from a slot of progress or status, thus inside a curl callback, where
    // a handle must not be removed. The queued call runs after that callback has returned.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (run_ && run_->id == id)
                abortNow();
        },
        Qt::QueuedConnection);
}

void FtpDownload::abortNow() {
    if (run_->easy)
        multi_->remove(run_->easy.get());  // closes its connections
    end(int(CURLE_ABORTED_BY_CALLBACK));
}

void FtpDownload::end(int result) {
    const CURLcode code = CURLcode(result);
    std::unique_ptr<Run> run = std::move(run_);
    multi_->remove(run->easy.get());
    FtpOutcome outcome;
    outcome.size = run->size;
    outcome.bytes = run->bytes;
    const QString host = server_.host.trimmed();
    const QString name = run->file;
    const QString why = *run->errorText ? QString::fromUtf8(run->errorText)
                                        : QString::fromUtf8(curl_easy_strerror(code));
    QString error;
    // The order matters: a cancel, an overflow or a disk error reaches curl only as an aborted
    // callback or a write error, so the flags are asked before the code. With maxBytes 5000 and
    // SIZE 8000, limit() is 5000 and the caller's ceiling is named; with SIZE 1000 the second
    // overflow message applies.
    if (run->cancelled) {
        outcome.cancelled = true;
        error = QStringLiteral("Der Download von %1 wurde abgebrochen.").arg(name);
    } else if (run->overflow && run->limit() == run->maxBytes) {
        error = QStringLiteral("Die Datei %1 ist größer als die erlaubten %2 Bytes.")
                    .arg(name, QString::number(run->maxBytes));
    } else if (run->overflow) {
        error = QStringLiteral(
                    "Der FTP-Server %1 sandte für %2 mehr als die angekündigten %3 "
                    "Bytes.")
                    .arg(host, name, QString::number(run->limit()));
    } else if (run->writeFailed) {
        error = QStringLiteral("Die Datei %1 kann nicht geschrieben werden.")
                    .arg(QDir::toNativeSeparators(run->target));
    } else if (code == CURLE_OK || (!run->body && code == CURLE_REMOTE_FILE_NOT_FOUND)) {
        // CURLE_OK alone does not prove a full file, since curl was told to ignore the length: 900
        // bytes after a SIZE of 1000 is an error. A size query checks nothing here, so a missing
        // file ends it as ok.
        if (run->body && run->size >= 0 && run->bytes != run->size)
            error = QStringLiteral("Die Datei %1 kam unvollständig an: %2 von %3 Bytes.")
                        .arg(name, QString::number(run->bytes), QString::number(run->size));
        else if (run->body && run->expected >= 0 && run->bytes != run->expected)
            error = QStringLiteral("Die Datei %1 hat %2 Bytes statt der erwarteten %3.")
                        .arg(name, QString::number(run->bytes), QString::number(run->expected));
    } else if (code == CURLE_LOGIN_DENIED) {
        error = QStringLiteral("Der FTP-Server %1 hat die Anmeldung als %2 abgelehnt.")
                    .arg(host, server_.user);
    } else if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_PINNEDPUBKEYNOTMATCH ||
               code == CURLE_SSL_CACERT_BADFILE) {
        error = QStringLiteral(
                    "Das Zertifikat des FTP-Servers %1 konnte nicht geprüft werden "
                    "(%2).")
                    .arg(host, why);
    } else if (code == CURLE_USE_SSL_FAILED) {
        error = QStringLiteral(
                    "Der FTP-Server %1 bietet keine verschlüsselte Verbindung (TLS) an; die "
                    "Anmeldung als %2 wird nicht unverschlüsselt gesendet.")
                    .arg(host, server_.user);
    } else if (code == CURLE_REMOTE_ACCESS_DENIED) {
        error = QStringLiteral("Der Ordner %1 ist auf dem FTP-Server %2 nicht erreichbar (%3).")
                    .arg(run->folder, host, QString::fromUtf8(run->lastReply));
    } else if (code == CURLE_REMOTE_FILE_NOT_FOUND) {
        error = QStringLiteral("Die Datei %1 fehlt im Ordner %2 des FTP-Servers %3.")
                    .arg(name, run->folder, host);
    } else if (!run->connected || code == CURLE_COULDNT_CONNECT ||
               code == CURLE_COULDNT_RESOLVE_HOST) {
        error = QStringLiteral("Keine Verbindung zum FTP-Server %1 (%2).").arg(host, why);
    } else if (code == CURLE_OPERATION_TIMEDOUT &&
               // curl starts its own clock a moment later and fires its timer on the dot
               run->started.hasExpired(qint64(timeouts.totalSeconds) * 1000 - 1000)) {
        // Both time limits give the same code, so the elapsed time decides. With totalSeconds at
        // 600, anything past 599 seconds counts as the total limit; earlier means silence.
        error = QStringLiteral(
                    "Die Übertragung von %1 dauerte länger als %2 Sekunden und wurde "
                    "abgebrochen.")
                    .arg(name, QString::number(timeouts.totalSeconds));
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        error = QStringLiteral("Der FTP-Server %1 antwortet nicht mehr.").arg(host);
    } else if (run->bytes > 0 || code == CURLE_PARTIAL_FILE) {
        error = QStringLiteral("Die Übertragung von %1 brach nach %2 Bytes ab (%3).")
                    .arg(name, QString::number(run->bytes), why);
    } else {
        error = QStringLiteral("Der FTP-Server %1 meldet einen Fehler: %2").arg(host, why);
    }
    if (error.isEmpty() && run->body) {
        // Complete: the file gets its name, replacing an older one.
        QTemporaryFile& temp = *run->temp;
        // From here the file must survive the QTemporaryFile object, so removing it after a
        // failure is up to this block. The permissions are widened because temporary files are
        // created for the owner alone.
        temp.setAutoRemove(false);
        temp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                            QFile::ReadOther);
        // flush() brings out write errors that buffering had held back. The file is closed before
        // the rename because Windows may refuse to rename an open one.
        const bool flushed = temp.flush();
        temp.close();
        // std::filesystem::rename() replaces an existing target, which QFile::rename() refuses to
        // do.
        std::error_code failure;
        if (flushed)
            std::filesystem::rename(QFile::encodeName(temp.fileName()).toStdString(),
                                    QFile::encodeName(run->target).toStdString(), failure);
        if (!flushed || failure) {
            QFile::remove(temp.fileName());
            error = QStringLiteral("Die Datei %1 kann nicht geschrieben werden.")
                        .arg(QDir::toNativeSeparators(run->target));
        } else {
            outcome.path = run->target;
        }
    }
    // An empty error text is what marks success, so each failure above has to set one. masked()
    // belongs to the Run and is therefore called before the reset.
    outcome.ok = error.isEmpty();
    outcome.error = run->masked(error);
    run.reset();  // the partial file goes with its temporary name
    emit finished(outcome);
}

QString DownloadStatusText(qint64 bytes, qint64 maximum, qint64 elapsedMilliseconds,
                           const QLocale& locale) {
    // 1048576 of 3145728 bytes in 2000 ms are 1024 KB in 2 s, so 512 KB/s; the 2048 KB left take 4
    // s, shown as " 0: 0: 4". With no time elapsed or no bytes received the speed is 0 and the
    // remaining time is left out, which also avoids a division by zero.
    const double seconds = double(elapsedMilliseconds) / 1000.0;
    const double speed = seconds > 0 ? double(bytes) / 1024.0 / seconds : 0.0;
    QString time;
    if (speed > 0) {
        // An unknown maximum of -1, or one below bytes, gives 0 and not a negative time.
        const qint64 left = std::max<qint64>(0, maximum - bytes);
        const auto remaining = qint64(double(left) / 1024.0 / speed);
        time = QStringLiteral("verbleibende Zeit ") +
               QString::asprintf("%2d:%2d:%2d", int(remaining / 3600), int(remaining / 60 % 60),
                                 int(remaining % 60));
    }
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return QStringLiteral("Download speed ") + plain.toString(speed, 'f', 2) +
           QStringLiteral(" KB/s; ") + time;
}

}  // namespace ovilar
