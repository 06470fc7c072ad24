#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <chrono>
#include <functional>
#include <memory>

class QCoreApplication;
struct addrinfo;

namespace ovilar {

// ---------------------------------------------------------------------------------------------
// One program instance at a time: a lock on a file named after the program in the temp folder,
// held until the object dies or the process ends (the system lets go of a dead process's lock).
// Nothing is written to the file: a forced write would cost the start time on a slow disk.
class SingleInstanceLock {
public:
    // `name` defaults to InstanceName() of the running program, `folder` to the temp folder.
    explicit SingleInstanceLock(const QString& name = QString(), const QString& folder = QString());
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // False when another living instance holds the lock.
    bool tryLock();
    bool isLocked() const;
    QString fileName() const;

private:
    QString fileName_;
    int file_ = -1;  // open and locked while held
};

// The program file's name with a trailing ".EXE" (upper case only) removed; the running
// program's when `programFile` is empty.
QString InstanceName(const QString& programFile = QString());

// ---------------------------------------------------------------------------------------------
// Dates and times are shown as dd.MM.yyyy and hh:mm:ss (24 hours) everywhere.
inline constexpr const char* kDateFormat = "dd.MM.yyyy";
inline constexpr const char* kTimeFormat = "hh:mm:ss";

QString FormatDate(const QDate& date);
QString FormatTime(const QTime& time);
QString FormatDateTime(const QDateTime& dateTime);

// Start-up settings for the whole process: the German locale as default (numbers with "," and
// ".", German names), so that conversions not written through the helpers above agree, and
// Qt's own dialogs in German.
void ApplyProcessFormats();
// Loads Qt's German texts (print and file dialogs, standard buttons) from the system's Qt
// translations; false when they are not installed.
bool InstallQtGermanTexts();

// ---------------------------------------------------------------------------------------------
// Ending on SIGINT and SIGTERM

// Takes SIGINT and SIGTERM for the program: they only note that the program is to end. Called
// again after each attach of the embedded database engine, which puts its own handlers in
// place (and would leave the program running on a dead connection).
void InstallTerminationHandlers();
// Whether SIGINT or SIGTERM arrived; long work stops at its next safe point when it did.
bool TerminationRequested();
// Ends the event loops of `app` as soon as a termination signal arrives (the caller's stack
// unwinds normally, so the database is detached).
void QuitOnTermination(QCoreApplication& app);

// ---------------------------------------------------------------------------------------------
// Waiting and the keyboard

// Shows or hides the busy cursor; the window layer installs one, the logic only calls it.
using BusyCursorHook = std::function<void(bool busy)>;
// Installs `hook` (empty: none) and returns the previous one.
BusyCursorHook SetBusyCursorHook(BusyCursorHook hook);

// Shows the busy cursor for its lifetime, also when an exception leaves the scope.
class BusyCursorScope {
public:
    BusyCursorScope();
    ~BusyCursorScope();
    BusyCursorScope(const BusyCursorScope&) = delete;
    BusyCursorScope& operator=(const BusyCursorScope&) = delete;

private:
    BusyCursorHook hook_;  // the hook that showed the cursor also restores it
};

// True when no address of `host` answers a TCP connection to `service` (a port number or a
// service name) within `limit` in all: neither accepts nor refuses it, as a machine that is gone
// does. An accepted connection is closed again at once. False also when the name is unknown, or
// every address fails at once: the caller's own connect says that. The addresses are tried in
// the resolver's order, each alone for a quarter of a second before the next one starts beside
// it (RFC 8305), so one whose packets are dropped leaves the others their time.
bool TcpPeerSilent(const QString& host, const QString& service, std::chrono::milliseconds limit);
// The same for the addresses of a resolved name, as getaddrinfo lists them.
bool TcpPeerSilent(const addrinfo* addresses, std::chrono::milliseconds limit);

// Whether Ctrl, respectively Alt, is held down now; false without a GUI application.
bool IsCtrlDown();
bool IsAltDown();

}  // namespace ovilar
