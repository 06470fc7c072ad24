/*
 * Creates a raw terminal pair with openpty, sends the owner's bytes through its near side and
 * turns what the reader writes into the received signal. The constructor ends with both
 * descriptors or neither, and isOpen and errorString tell which. The near side is non-blocking,
 * and the loops in write and readAvailable rely on that to stop.
 */
#include "pseudo_terminal.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace ovilar {

PseudoTerminal::PseudoTerminal(QObject* parent) : QObject(parent) {
    termios raw{};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    char name[256] = {};
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        master_ = slave_ = -1;
        return;
    }
    path_ = QString::fromLocal8Bit(name);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &PseudoTerminal::readAvailable);
}

PseudoTerminal::~PseudoTerminal() {
    // The notifier goes before its descriptor is closed, so it cannot watch a closed or reused
    // number.
    delete notifier_;
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

bool PseudoTerminal::write(const QByteArray& bytes) {
    qsizetype done = 0;
    int waits = 0;  // a reader that never reads must not hold the machine forever
    while (master_ >= 0 && done < bytes.size() && waits < 20) {
        const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EAGAIN) {
            // A full buffer is waited out for up to 100 ms a turn. The turns add up over the whole
            // call, so 20 of them, about two seconds, end it with false and error_ unchanged.
            pollfd writable{master_, POLLOUT, 0};
            ::poll(&writable, 1, 100);
            ++waits;
        } else if (n < 0 && errno != EINTR) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
    return done == bytes.size();
}

void PseudoTerminal::readAvailable() {
    char buffer[4096];
    QByteArray bytes;
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;  // drained (EAGAIN) or nothing more to read
    }
    if (!bytes.isEmpty())
        emit received(bytes);
}

}  // namespace ovilar
