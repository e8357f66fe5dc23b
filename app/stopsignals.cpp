// Stop signals through a signalfd: no handler runs inside the interrupted code, and the
// window thread answers them between its messages.
#include "app/stopsignals.h"

#include "ui/measuring/mainform.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace kv {

namespace {

// The same three signals are used for blocking, for the signalfd and for unblocking on failure.
sigset_t stopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

void blockStopSignals()
{
    const sigset_t set = stopSignalSet();
    // pthread_sigmask changes only the calling thread, and threads created afterwards inherit its
    // mask.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignals::StopSignals(QObject *parent)
    : QObject(parent)
{
    const sigset_t set = stopSignalSet();
    // Nonblocking, so readSignals can drain the fd without stalling the window thread;
    // close-on-exec keeps the fd out of child processes.
    m_fd.reset(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!m_fd) {
        // Without the fd, the blocked signals would never be taken, so unblocking gives them back
        // their default action.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    // The notifier is this object's child and fires whenever a signal is pending on the fd.
    m_notifier = new QSocketNotifier(m_fd.get(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::readSignals);
}

StopSignals::~StopSignals() = default;

void StopSignals::readSignals()
{
    signalfd_siginfo info {};
    for (;;) {
        const ssize_t got = ::read(m_fd.get(), &info, sizeof info);
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR)
            continue;
        // Once the fd is drained, or on any other error or short read, the loop ends; later
        // signals make the notifier fire again.
        if (got != ssize_t(sizeof info))
            return;
        emit received(int(info.ssi_signo));
    }
}

int closeForStopSignal(TMainForm &mainForm, int signalNumber, std::FILE *errors)
{
    // The callback runs for a refused settings write and reports it on `errors` instead of in a
    // dialog.
    const bool saved = mainForm.closeForStop([&](const QString &title, const QString &text) {
        std::fprintf(errors, "%s: %s Stopped by signal %d (%s); the settings are not saved.\n",
                     qPrintable(title), qPrintable(text), signalNumber, ::strsignal(signalNumber));
        std::fflush(errors);
    });
    return saved ? 0 : 1;
}

void answerStopSignal(TMainForm &mainForm, int signalNumber, std::FILE *errors)
{
    // If reports are still waiting, the answer is retried from the event loop after the current
    // work returns, so none is overtaken.
    if (!mainForm.deliverRemainingReports()) {
        QTimer::singleShot(0, &mainForm, [&mainForm, signalNumber, errors] {
            answerStopSignal(mainForm, signalNumber, errors);
        });
        return;
    }
    // exit only tells the running loop to return this status; the caller's exec then ends.
    QCoreApplication::exit(closeForStopSignal(mainForm, signalNumber, errors));
}

} // namespace kv
