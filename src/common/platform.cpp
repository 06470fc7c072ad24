/*
 * Gathers what the program needs from the operating system and from Qt's application object: the
 * single-instance lock, date texts, ending on signals, waiting with a busy cursor, key states and
 * a probe for hosts that do not answer. A signal takes two paths: the handler sets a flag that
 * long work can poll, and writes a byte into a pipe that wakes the event loop, which then quits.
 * The busy cursor is reached only through a hook kept in one function-local static; without a hook
 * the scopes do nothing.
 */
#include "platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>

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

// Even a wait of zero or less handles the pending events once. Without an application object there
// is no event loop to run, so the thread just sleeps.
void WaitSeconds(double seconds) {
    const BusyCursorScope busy;
    const qint64 total = seconds > 0 ? std::llround(seconds * 1000) : 0;
    QElapsedTimer clock;
    clock.start();
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(total));
        return;
    }
    QCoreApplication::processEvents();
    // A nested event loop sleeps until the next event or the deadline instead of spinning.
    for (qint64 left = total - clock.elapsed(); left > 0; left = total - clock.elapsed()) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        // Qt's default coarse timers may be off by some percent; the precise type keeps the wait
        // close to the deadline.
        deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(std::chrono::milliseconds(left));
        loop.exec();
    }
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

// Tries the addresses in turn without blocking and stops at the first that answers. The result is
// true only if at least one attempt ran out of time and none was answered; if all of them fail at
// once it is false.
bool TcpPeerSilent(const QString& host, const QString& service, std::chrono::milliseconds limit) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), service.toUtf8().constData(), &hints,
                    &addresses) != 0)
        return false;
    // One deadline serves all addresses and starts after the name lookup. With a limit of 1000 ms,
    // a first address that stays silent for all of it leaves 0 ms, so the next is only polled for
    // an answer that is already there.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool silent = false;
    bool answered = false;
    for (const addrinfo* address = addresses; address && !answered; address = address->ai_next) {
        const int socket = ::socket(address->ai_family,
                                    address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                    address->ai_protocol);
        if (socket < 0)
            continue;
        if (::connect(socket, address->ai_addr, address->ai_addrlen) == 0) {
            answered = true;
        } else if (errno == EINPROGRESS) {
            pollfd connecting{socket, POLLOUT, 0};
            int ready = 0;
            do {
                // Worked out anew after each EINTR, so signals cannot stretch the wait.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                ready = ::poll(&connecting, 1, int(std::max<qint64>(left.count(), 0)));
            } while (ready < 0 && errno == EINTR);
            answered = ready > 0;  // connected or refused
            silent = silent || ready == 0;
        }  // else refused or unreachable at once: no wait, the next address
        ::close(socket);
    }
    freeaddrinfo(addresses);
    return silent && !answered;
}

}  // namespace ovilar
