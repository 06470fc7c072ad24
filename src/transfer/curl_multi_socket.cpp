/*
 * Drives curl transfers from Qt's event loop. The first add() creates the multi handle and
 * registers onSocket and onTimer, through which curl says what it waits for; watch(), unwatch()
 * and timeout_ turn that into notifiers and a timer. When one of these fires, act() hands the
 * event to curl, which may call the two callbacks again, and then emits finished for transfers
 * that have ended. SetCurlTrust and WatchCurlDialogue stand apart from this: they set options on a
 * single easy handle.
 */
#include "curl_multi_socket.h"

#include <cstring>

#include <QFile>
#include <QList>
#include <QSocketNotifier>

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>
#include <utility>

namespace ovilar {

// `trust` is trimmed and then falls into one of three cases: a text starting with "sha256//" is a
// pinned key, other text is the path of a CA file, and an empty text leaves curl's CA settings as
// they are.
void SetCurlTrust(CURL* e, const QString& trust) {
    // The cast matters: the option is read from the variable arguments as a long.
    curl_easy_setopt(e, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    const QByteArray pin = trust.trimmed().toUtf8();
    if (pin.startsWith("sha256//")) {
        // curl keeps its own copy of string options, so `pin` may go at the end of this function.
        curl_easy_setopt(e, CURLOPT_PINNEDPUBLICKEY, pin.constData());
        // A certificate the office issued itself has no chain up to a known CA and would fail this
        // check; the pinned key decides in its place.
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
    } else if (!pin.isEmpty()) {
        // A path needs the file system's encoding, which need not be the UTF-8 of `pin`.
        curl_easy_setopt(e, CURLOPT_CAINFO, QFile::encodeName(trust.trimmed()).constData());
    }
}

// Both timers are single-shot: curl names a new time whenever it wants one, and the silence is
// restarted by hand.
CurlMultiSocket::CurlMultiSocket(QObject* parent) : QObject(parent) {
    timeout_.setSingleShot(true);
    timeout_.setTimerType(Qt::PreciseTimer);
    // CURL_SOCKET_TIMEOUT stands in for a socket and tells curl that its time has passed.
    connect(&timeout_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    silence_.setSingleShot(true);
    silence_.setTimerType(Qt::PreciseTimer);
    connect(&silence_, &QTimer::timeout, this, &CurlMultiSocket::checkSilence);
}

CurlMultiSocket::~CurlMultiSocket() {
    // Closing what is left may still call onSocket and onTimer: the members are alive here.
    if (multi_)
        curl_multi_cleanup(multi_);
}

// Throws if the multi handle cannot be made or curl does not take the transfer. The easy handle
// remains the caller's in that case too.
void CurlMultiSocket::add(CURL* easy) {
    // Made with the first transfer, so that making the object does not load libcurl (whoever
    // starts a transfer has asked CurlProblem() first).
    if (!multi_) {
        multi_ = curl_multi_init();
        if (!multi_)
            throw std::bad_alloc();
        // The callbacks must be in place before the first handle is added, because adding it
        // already calls onTimer.
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, onSocket);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, onTimer);
        curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    }
    // curl asks for a timeout at once (onTimer), which starts the transfer.
    if (const CURLMcode code = curl_multi_add_handle(multi_, easy); code != CURLM_OK)
        throw std::runtime_error(curl_multi_strerror(code));
    // An interval of 0, QTimer's default, means that no silence check was asked for.
    if (silence_.interval() > 0)
        silence_.start();
}

// Emits no finished for the handle. Before the first add() there is nothing to remove it from.
void CurlMultiSocket::remove(CURL* easy) {
    if (multi_)
        curl_multi_remove_handle(multi_, easy);
}

// Takes effect with the next add() if the timer is not running; 0 leaves the check off for later
// transfers.
void CurlMultiSocket::setSilenceCheck(std::chrono::milliseconds silence) {
    silence_.setInterval(silence);
}

int CurlMultiSocket::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    auto* multi = static_cast<CurlMultiSocket*>(self);
    if (what == CURL_POLL_REMOVE)
        multi->unwatch(socket);
    else
        multi->watch(socket, what);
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

// Brings the notifiers in line with what curl wants now. CURL_POLL_INOUT switches both on; a
// following CURL_POLL_IN leaves reading on and only disables the write notifier, which is kept for
// the next change.
void CurlMultiSocket::watch(curl_socket_t socket, int what) {
    Watch& entry = sockets_[socket];
    const auto follow = [&](QSocketNotifier*& notifier, QSocketNotifier::Type type, int wanted,
                            int event) {
        // An unwanted notifier has to be off: a connected socket is writable nearly all the time,
        // and the write notifier would keep the event loop spinning.
        if (!(what & wanted)) {
            if (notifier)
                notifier->setEnabled(false);
            return;
        }
        if (!notifier) {
            notifier = new QSocketNotifier(qintptr(socket), type, this);
            connect(notifier, &QSocketNotifier::activated, this,
                    [this, socket, event] { act(socket, event); });
        }
        notifier->setEnabled(true);
    };
    follow(entry.read, QSocketNotifier::Read, CURL_POLL_IN, CURL_CSELECT_IN);
    follow(entry.write, QSocketNotifier::Write, CURL_POLL_OUT, CURL_CSELECT_OUT);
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

void CurlMultiSocket::act(curl_socket_t socket, int events) {
    if (socket != CURL_SOCKET_TIMEOUT && silence_.isActive())
        silence_.start();  // traffic: the silence starts anew
    int running = 0;
    // During this call curl may run onSocket and onTimer, so sockets_ and timeout_ can differ
    // afterwards.
    curl_multi_socket_action(multi_, socket, events, &running);
    // With no transfer left there is nothing to check for silence; the next add() starts the timer
    // again.
    if (running == 0)
        silence_.stop();
    // Read all before reporting any: a receiver may remove its handle, which ends its message.
    QList<std::pair<CURL*, CURLcode>> done;
    int queued = 0;
    while (CURLMsg* info = curl_multi_info_read(multi_, &queued))
        if (info->msg == CURLMSG_DONE)
            done.append({info->easy_handle, info->data.result});
    for (const auto& [easy, code] : std::as_const(done))
        emit finished(easy, code);
}

void CurlMultiSocket::checkSilence() {
    // Restarted before the loop, not after it: act() stops the timer when the last transfer ends,
    // and a later start would set it going again for nothing.
    silence_.start();  // once more, should curl's limit not have passed yet
    // Works on a copy of the keys because act() can change sockets_ through the callbacks; sockets
    // gone by then are skipped.
    const QList<curl_socket_t> sockets = sockets_.keys();
    for (const curl_socket_t socket : sockets)
        if (sockets_.contains(socket))
            act(socket, 0);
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
