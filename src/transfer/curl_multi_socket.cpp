#include "curl_multi_socket.h"

#include <cstring>

#include <QFile>
#include <QList>
#include <QSocketNotifier>

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>
#include <utility>

namespace ovilar {

void RequireCurlTls(CURL* e, bool plainTextAllowed) {
    curl_easy_setopt(e, CURLOPT_USE_SSL, long(plainTextAllowed ? CURLUSESSL_TRY : CURLUSESSL_ALL));
}

void SetCurlTrust(CURL* e, const QString& trust) {
    const QByteArray pin = trust.trimmed().toUtf8();
    if (pin.startsWith("sha256//")) {
        curl_easy_setopt(e, CURLOPT_PINNEDPUBLICKEY, pin.constData());
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
    } else if (!pin.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, QFile::encodeName(trust.trimmed()).constData());
    }
}

namespace {

// The socket behind a number: a number curl closed may come back for another file.
quint64 identityOf(curl_socket_t socket) {
    struct stat status {};
    return ::fstat(socket, &status) == 0 ? quint64(status.st_ino) : 0;
}

bool hasInput(curl_socket_t socket) {
    pollfd entry{socket, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
}

}  // namespace

CurlMultiSocket::CurlMultiSocket(QObject* parent) : QObject(parent) {
    timeout_.setSingleShot(true);
    timeout_.setTimerType(Qt::PreciseTimer);
    connect(&timeout_, &QTimer::timeout, this, [this] {
        act(CURL_SOCKET_TIMEOUT, 0);
        listenAgain();
    });
    silence_.setSingleShot(true);
    silence_.setTimerType(Qt::PreciseTimer);
    connect(&silence_, &QTimer::timeout, this, &CurlMultiSocket::checkSilence);
}

CurlMultiSocket::~CurlMultiSocket() {
    // Closing what is left may still call onSocket and onTimer: the members are alive here.
    transfers_.clear();
    if (multi_)
        curl_multi_cleanup(multi_);
}

void CurlMultiSocket::add(CURL* easy) {
    // Made with the first transfer, so that making the object does not load libcurl (whoever
    // starts a transfer has asked CurlProblem() first).
    if (!multi_) {
        multi_ = curl_multi_init();
        if (!multi_)
            throw std::bad_alloc();
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, onSocket);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, onTimer);
        curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    }
    transfers_.append(easy);
    // curl asks for a timeout at once (onTimer), which starts the transfer.
    if (const CURLMcode code = curl_multi_add_handle(multi_, easy); code != CURLM_OK) {
        transfers_.removeAll(easy);
        throw std::runtime_error(curl_multi_strerror(code));
    }
    if (silence_.interval() > 0)
        silence_.start();
}

void CurlMultiSocket::remove(CURL* easy) {
    // Out of the list first: the sockets curl lets go of now are not kept for it.
    transfers_.removeAll(easy);
    if (multi_)
        curl_multi_remove_handle(multi_, easy);
    QList<curl_socket_t> left;  // what rested for it, its connection kept for another transfer
    for (auto it = sockets_.cbegin(); it != sockets_.cend(); ++it)
        if (it->resting && it->owner == easy)
            left.append(it.key());
    for (const curl_socket_t socket : std::as_const(left))
        unwatch(socket);
    forgetClosed();
}

// Takes effect with the next add() if the timer is not running; 0 leaves the check off for later
// transfers.
void CurlMultiSocket::setSilenceCheck(std::chrono::milliseconds silence) {
    silence_.setInterval(silence);
}

int CurlMultiSocket::onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void*) {
    auto* multi = static_cast<CurlMultiSocket*>(self);
    if (what == CURL_POLL_REMOVE)
        multi->rest(socket, easy);
    else
        multi->watch(socket, what, easy);
    return 0;
}

// A negative time means that curl wants no timer now. QTimer takes an int, so where long has 64
// bits a wait of 3000000000 ms is cut to 2147483647.
int CurlMultiSocket::onTimer(CURLM*, long timeoutMs, void* self) {
    QTimer& timeout = static_cast<CurlMultiSocket*>(self)->timeout_;
    // 0 is "as soon as possible": from the event loop, never from inside curl's own call.
    if (timeoutMs < 0)
        timeout.stop();
    else
        timeout.start(int(std::min<long>(timeoutMs, INT_MAX)));
    return 0;
}

QSocketNotifier* CurlMultiSocket::notifier(curl_socket_t socket, bool forReading) {
    auto* notifier = new QSocketNotifier(
        qintptr(socket), forReading ? QSocketNotifier::Read : QSocketNotifier::Write, this);
    if (forReading) {
        connect(notifier, &QSocketNotifier::activated, this, [this, socket] { readable(socket); });
    } else {
        connect(notifier, &QSocketNotifier::activated, this, [this, socket] {
            act(socket, CURL_CSELECT_OUT);
            listenAgain();
        });
    }
    return notifier;
}

void CurlMultiSocket::watch(curl_socket_t socket, int what, CURL* easy) {
    Watch& entry = sockets_[socket];
    entry.owner = easy;
    entry.resting = false;
    entry.identity = identityOf(socket);
    const auto follow = [&](QSocketNotifier*& notifier, bool forReading, int wanted) {
        if (!(what & wanted)) {
            if (notifier)
                notifier->setEnabled(false);
            return;
        }
        if (!notifier)
            notifier = this->notifier(socket, forReading);
        notifier->setEnabled(true);
    };
    follow(entry.read, true, CURL_POLL_IN);
    follow(entry.write, false, CURL_POLL_OUT);
}

// curl 7.88 (Debian 12; 8.7 names both) names only the data connection of an FTP transfer while
// that connection's TLS handshake runs and lets go of the control connection meanwhile, and
// vsftpd starts the handshake only once RETR has come. The replies to TYPE and SIZE lay unread
// until curl's connect limit ran out, and curl then took the SIZE reply for the answer to the
// PASV it tried next. curl's own tool runs every transfer again after a short wait anyway and
// only loses time there; here nothing would run it. So a socket curl lets go of while its
// transfer runs stays watched for reading: when something comes, the transfers run once and curl
// reads what it wants.
void CurlMultiSocket::rest(curl_socket_t socket, CURL* easy) {
    const auto it = sockets_.find(socket);
    if (it == sockets_.end() || !transfers_.contains(easy)) {
        unwatch(socket);
        return;
    }
    it->owner = easy;
    it->resting = true;
    if (it->write)
        it->write->setEnabled(false);
    if (!it->read)
        it->read = notifier(socket, true);
    it->read->setEnabled(true);
}

// Taking the entry out lets a later socket with the same number start with new notifiers. An
// unknown socket gives an empty Watch, and nothing happens.
void CurlMultiSocket::unwatch(curl_socket_t socket) {
    // This may run inside the very notifier's signal: it goes once that has returned.
    const Watch entry = sockets_.take(socket);
    for (QSocketNotifier* notifier : {entry.read, entry.write}) {
        if (notifier) {
            // Disabled at once, since curl may close the socket long before the deferred deletion
            // comes.
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
}

void CurlMultiSocket::readable(curl_socket_t socket) {
    const auto it = sockets_.constFind(socket);
    if (it != sockets_.cend() && it->resting) {
        wake(socket);
        return;
    }
    act(socket, CURL_CSELECT_IN);
    listenAgain();
}

void CurlMultiSocket::wake(curl_socket_t socket) {
    sockets_[socket].read->setEnabled(false);
    runAll();
    // What curl leaves unread it wants later (a 226 before the last data): that would wake it
    // again and again, so then it listens again only after curl has run for something else.
    const auto it = sockets_.find(socket);
    if (it != sockets_.end() && it->resting && it->read && !hasInput(socket))
        it->read->setEnabled(true);
}

void CurlMultiSocket::act(curl_socket_t socket, int events) {
    if (socket != CURL_SOCKET_TIMEOUT && silence_.isActive())
        silence_.start();  // traffic: the silence starts anew
    int running = 0;
    curl_multi_socket_action(multi_, socket, events, &running);
    if (running == 0)
        silence_.stop();
    forgetClosed();
    // Read all before reporting any: a receiver may remove its handle, which ends its message.
    QList<std::pair<CURL*, CURLcode>> done;
    int queued = 0;
    while (CURLMsg* info = curl_multi_info_read(multi_, &queued))
        if (info->msg == CURLMSG_DONE)
            done.append({info->easy_handle, info->data.result});
    for (const auto& [easy, code] : std::as_const(done))
        emit finished(easy, code);
}

void CurlMultiSocket::runAll() {
    // curl runs a transfer for an event on any socket it watches for it; 0: "look yourself".
    const QList<curl_socket_t> sockets = sockets_.keys();
    for (const curl_socket_t socket : sockets)
        if (const auto it = sockets_.constFind(socket); it != sockets_.cend() && !it->resting)
            act(socket, 0);
}

void CurlMultiSocket::listenAgain() {
    for (const Watch& entry : std::as_const(sockets_))
        if (entry.resting && entry.read)
            entry.read->setEnabled(true);
}

void CurlMultiSocket::forgetClosed() {
    // curl closes sockets only inside its own calls: one it closed while resting goes before
    // the event loop could watch whatever gets its number next.
    QList<curl_socket_t> closed;
    for (auto it = sockets_.cbegin(); it != sockets_.cend(); ++it)
        if (it->resting && identityOf(it.key()) != it->identity)
            closed.append(it.key());
    for (const curl_socket_t socket : std::as_const(closed))
        unwatch(socket);
}

void CurlMultiSocket::checkSilence() {
    silence_.start();  // once more, should curl's limit not have passed yet
    runAll();
    listenAgain();
}

namespace {

// Takes the length from `size`, as curl's data has no terminating zero. "220 ready\r\n" splits
// into "220 ready\r" and an empty rest, and gives the single line "220 ready".
QList<QByteArray> linesOf(const char* data, size_t size) {
    QList<QByteArray> lines;
    for (const QByteArray& line : QByteArray(data, qsizetype(size)).split('\n')) {
        const QByteArray trimmed = line.endsWith('\r') ? line.chopped(1) : line;
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

int onDialogue(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    CurlDialogue& dialogue = *static_cast<CurlDialogue*>(user);
    switch (type) {
        case CURLINFO_TEXT:
            // 12 is the length of "Connected to"; it is tested first so that memcmp does not read
            // past a shorter text. The flag limits onConnected to one call per dialogue object.
            if (!dialogue.connected && size >= 12 && std::memcmp(data, "Connected to", 12) == 0) {
                dialogue.connected = true;
                dialogue.onConnected();
            }
            break;
        case CURLINFO_HEADER_IN:
            for (const QByteArray& line : linesOf(data, size))
                dialogue.serverLine(line);
            break;
        case CURLINFO_HEADER_OUT:
            for (const QByteArray& line : linesOf(data, size))
                dialogue.clientLine(line);
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace

void WatchCurlDialogue(CURL* easy, CurlDialogue& dialogue) {
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, onDialogue);
    // onDialogue casts the void* back to CurlDialogue*, so exactly that type must go in; the
    // address of a derived object could differ.
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, static_cast<void*>(&dialogue));
}

}  // namespace ovilar
