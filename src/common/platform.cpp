#include "platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ovilar {

SingleInstanceLock::SingleInstanceLock(const QString& name, const QString& folder) {
    const QString base = name.isEmpty() ? InstanceName() : name;
    fileName_ =
        QDir(folder.isEmpty() ? QDir::tempPath() : folder).filePath(base + QStringLiteral(".lock"));
}

SingleInstanceLock::~SingleInstanceLock() {
    if (file_ < 0)
        return;
    // Removed while still locked: a later start then finds no file or a new one.
    ::unlink(QFile::encodeName(fileName_).constData());
    ::close(file_);
}

// Loops until the lock is held on the very file the path names; an object that holds it already
// returns true without opening anything.
bool SingleInstanceLock::tryLock() {
    const QByteArray path = QFile::encodeName(fileName_);
    while (file_ < 0) {
        // Read access is all a lock needs: so a file another user's start left behind serves
        // too, and nothing is ever written through a link someone put in its place.
        const int file =
            ::open(path.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file < 0)
            return false;
        // LOCK_NB makes a taken lock fail at once instead of holding up the start until the other
        // instance ends.
        if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
            ::close(file);
            return false;
        }
        // The owner before may have removed the file between our open and our lock: then the
        // lock holds a file nobody else finds, and the next round takes the one in its place.
        struct stat locked{};
        struct stat named{};
        // Device and inode together identify a file, so equal pairs show that the path still leads
        // to the locked one.
        if (::fstat(file, &locked) == 0 && ::stat(path.constData(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
            file_ = file;
        else
            ::close(file);
    }
    return true;
}

bool SingleInstanceLock::isLocked() const {
    return file_ >= 0;
}

QString SingleInstanceLock::fileName() const {
    return fileName_;
}

QString InstanceName(const QString& programFile) {
    QString name =
        QFileInfo(programFile.isEmpty() ? QCoreApplication::applicationFilePath() : programFile)
            .fileName();
    if (name.endsWith(QLatin1String(".EXE"), Qt::CaseSensitive))
        name.chop(4);
    return name;
}

// ---------------------------------------------------------------------------------------------

QString FormatDate(const QDate& date) {
    return date.toString(QLatin1String(kDateFormat));
}

QString FormatTime(const QTime& time) {
    return time.toString(QLatin1String(kTimeFormat));
}

QString FormatDateTime(const QDateTime& dateTime) {
    return FormatDate(dateTime.date()) + QLatin1Char(' ') + FormatTime(dateTime.time());
}

void ApplyProcessFormats() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    InstallQtGermanTexts();
}

bool InstallQtGermanTexts() {
    // Set only after success, so a failed call can be repeated, while a call after success
    // installs nothing twice.
    static QTranslator* translator = nullptr;
    if (translator)
        return true;
    auto* loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(loaded)) {
        delete loaded;
        return false;
    }
    translator = loaded;
    return true;
}

namespace {

volatile std::sig_atomic_t terminationRequested = 0;
int terminationPipe[2] = {-1, -1};

extern "C" void noteTermination(int) {
    terminationRequested = 1;
#ifdef Q_OS_UNIX
    // A handler may call only async-signal-safe functions: write() is one, Qt's calls are not. The
    // byte wakes the notifier set up in QuitOnTermination; as long as there is no pipe, the flag
    // alone records the signal.
    if (terminationPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(terminationPipe[1], &byte, 1);
    }
#endif
}

}  // namespace

void InstallTerminationHandlers() {
#ifdef Q_OS_UNIX
    struct sigaction action = {};
    action.sa_handler = noteTermination;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets restartable system calls resume instead of failing with EINTR in code that
    // does not expect it.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

bool TerminationRequested() {
    return terminationRequested != 0;
}

void QuitOnTermination(QCoreApplication& app) {
    InstallTerminationHandlers();
#ifdef Q_OS_UNIX
    // The pipe is made once. Its non-blocking ends matter on both sides: a full pipe cannot stall
    // the signal handler, and the drain loop below ends when nothing is left to read.
    if (terminationPipe[0] < 0 && ::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;  // the signals are still noted; long work stops at its next safe point
    auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char bytes[16];
        // The pipe must be emptied, or the notifier would report it readable again and again.
        while (::read(terminationPipe[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();  // also ends the loops of open dialogs
    });
#endif
}

// ---------------------------------------------------------------------------------------------

namespace {
BusyCursorHook& currentHook() {
    static BusyCursorHook hook;
    return hook;
}
}  // namespace

BusyCursorHook SetBusyCursorHook(BusyCursorHook hook) {
    BusyCursorHook previous = std::move(currentHook());
    currentHook() = std::move(hook);
    return previous;
}

BusyCursorScope::BusyCursorScope() : hook_(currentHook()) {
    if (hook_)
        hook_(true);
}

BusyCursorScope::~BusyCursorScope() {
    if (hook_)
        hook_(false);
}

namespace {
Qt::KeyboardModifiers modifiersNow() {
    // ovilar-admin runs without a GUI application, and so without a keyboard.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return Qt::NoModifier;
    return QGuiApplication::queryKeyboardModifiers();
}
}  // namespace

bool IsCtrlDown() {
    return modifiersNow().testFlag(Qt::ControlModifier);
}

bool IsAltDown() {
    return modifiersNow().testFlag(Qt::AltModifier);
}

namespace {

// How long an address has to itself before the next one is tried alongside (RFC 8305's
// connection attempt delay).
constexpr std::chrono::milliseconds kNextAddressDelay{250};

// Whether the connect of a socket that poll found ready reached the peer: accepted or refused.
bool PeerAnswered(int socket) {
    int error = 0;
    socklen_t length = sizeof error;
    return getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
           (error == 0 || error == ECONNREFUSED);
}

}  // namespace

bool TcpPeerSilent(const QString& host, const QString& service, std::chrono::milliseconds limit) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), service.toUtf8().constData(), &hints,
                    &addresses) != 0)
        return false;
    const bool silent = TcpPeerSilent(addresses, limit);
    freeaddrinfo(addresses);
    return silent;
}

bool TcpPeerSilent(const addrinfo* addresses, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    std::vector<pollfd> attempts;  // the connects under way
    const auto closeAttempts = qScopeGuard([&attempts] {
        for (const pollfd& attempt : attempts)
            ::close(attempt.fd);
    });
    const addrinfo* next = addresses;
    Clock::time_point nextStart = Clock::now();
    for (;;) {
        // The next address starts once those under way had their head start, at once when none
        // is under way any more.
        while (next && (attempts.empty() || Clock::now() >= nextStart)) {
            const addrinfo& address = *std::exchange(next, next->ai_next);
            const int socket =
                ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                         address.ai_protocol);
            if (socket < 0)
                continue;
            if (::connect(socket, address.ai_addr, address.ai_addrlen) == 0 ||
                errno == ECONNREFUSED) {
                ::close(socket);
                return false;
            }
            if (errno == EINPROGRESS) {
                attempts.push_back({socket, POLLOUT, 0});
                nextStart = Clock::now() + kNextAddressDelay;
            } else {
                ::close(socket);  // unreachable at once: the next address
            }
        }
        const Clock::time_point now = Clock::now();
        if (attempts.empty())
            return false;  // every address failed at once: the caller's own connect says why
        if (now >= deadline)
            return true;
        const Clock::time_point wake = next ? std::min(nextStart, deadline) : deadline;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now);
        const int ready = ::poll(attempts.data(), nfds_t(attempts.size()), int(wait.count()));
        if (ready < 0 && errno != EINTR)
            return false;  // no verdict: the caller's own connect decides
        for (auto attempt = attempts.begin(); ready > 0 && attempt != attempts.end();) {
            if (attempt->revents == 0) {
                ++attempt;
            } else if (PeerAnswered(attempt->fd)) {
                return false;
            } else {
                ::close(attempt->fd);  // unreachable: the others go on
                attempt = attempts.erase(attempt);
            }
        }
    }
}

}  // namespace ovilar
