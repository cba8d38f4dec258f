// The termination requests of Linux: the signals SIGTERM, SIGHUP and SIGINT, and the end of the
// desktop session through the session manager.
#include "TerminationRequests.h"

#include "ProgramSession.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};

// Only what is allowed in a signal handler: one byte into the pipe, read on the window's thread.
void onSignal(int)
{
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &b, 1);
}
} // namespace

namespace TerminationRequests {

void installSystemHandlers(const Target &w)
{
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) == 0) {
        auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, qApp, [w] {
            char b[16];
            [[maybe_unused]] const ssize_t n = ::read(g_pipe[0], b, sizeof b);
            request(w);
        });
        struct sigaction sa = {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int sig : {SIGTERM, SIGHUP, SIGINT})
            ::sigaction(sig, &sa, nullptr);
    }
#ifndef QT_NO_SESSIONMANAGER
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, w.context, [w](QSessionManager &) { request(w); });
#endif
}

} // namespace TerminationRequests
