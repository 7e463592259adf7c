/*
 * Uses a self-pipe for termination signals. quitOnTerminationSignals creates a non-blocking socket
 * pair, watches one end with a QSocketNotifier owned by the application, and installs onSignal for
 * SIGTERM, SIGINT and SIGHUP. The handler writes the signal number as one byte. On the event loop,
 * the notifier's slot reads every pending byte, logs each signal and calls quit.
 */
#include "platform/desktop/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/log/debug_log.h"

namespace quovex::platform {

namespace {

constexpr std::array TERMINATION_SIGNALS{SIGTERM, SIGINT, SIGHUP};

// [0] is written by the handler, [1] read on the event loop.
int signalPipe[2] = {-1, -1};

void onSignal(int number) {
    // errno is saved because write may change it under code that the signal interrupted.
    const int saved = errno;
    const char byte = char(number);
    // Nothing but async-signal-safe calls here; a full pipe loses only a
    // repeated signal.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
    errno = saved;
}

}  // namespace

void quitOnTerminationSignals() {
    // A second call finds the pair already open and returns, leaving the first setup in place.
    if (signalPipe[0] >= 0) {
        return;
    }
    // With non-blocking sockets the handler's write never blocks, and the read loop ends once the
    // socket is empty. CLOEXEC keeps both ends out of child processes.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        debugLog(QStringLiteral("Termination signals are not handled: no socket pair"));
        return;
    }
    auto* notifier =
        new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        while (::read(signalPipe[1], &byte, 1) == 1) {
            debugLog(QStringLiteral("Quitting on signal %1").arg(int(byte)));
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART restarts system calls that the signal interrupted instead of failing them with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : TERMINATION_SIGNALS) {
        ::sigaction(number, &action, nullptr);
    }
}

}  // namespace quovex::platform
