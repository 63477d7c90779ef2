/*
 * Carries a Unix signal out of its handler and into the event loop through a socket pair kept in
 * file-level state. The handler writes the signal number as one byte to one end, and a notifier on
 * the other end reads it and emits received.
 */
#include "base/signalwatcher.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int signal)
{
    // Only an async-signal-safe write here; the event loop reads it.
    const char number = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
}

} // namespace

SignalWatcher::SignalWatcher(std::initializer_list<int> numbers, QObject* parent) : QObject(parent)
{
    // An open pair belongs to another live watcher, so this one stays inert, and its destructor
    // restores and closes nothing.
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char number = 0;
        if (::read(g_pipe[0], &number, 1) == 1)
            Q_EMIT received(int(number));
    });
    for (const int signal : numbers) {
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(signal, &action, nullptr) == 0)
            watched_ << signal;
    }
}

SignalWatcher::~SignalWatcher()
{
    // Handlers go before the sockets, so that no late signal writes to a closed descriptor.
    for (const int signal : watched_)
        std::signal(signal, SIG_DFL);
    if (notifier_) {
        delete notifier_;
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
}

#else

SignalWatcher::SignalWatcher(std::initializer_list<int>, QObject* parent) : QObject(parent) {}
SignalWatcher::~SignalWatcher() = default;

#endif
