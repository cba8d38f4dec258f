#include "changeover/DatabaseWorker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <atomic>
#include <exception>

DatabaseWorker::DatabaseWorker() : m_receiver(new QObject)
{
    m_thread.setObjectName(QStringLiteral("Kanzleiumstellung-Datenbank"));
    m_receiver->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_receiver, &QObject::deleteLater);
    m_thread.start();
}

DatabaseWorker::~DatabaseWorker()
{
    m_thread.quit();
    m_thread.wait();
}

void DatabaseWorker::run(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    QMetaObject::invokeMethod(m_receiver, [&failure, &done, &work, app] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true, std::memory_order_release);
        // From here on the waiting frame may be gone: touch nothing of it, only wake the
        // waiting thread with an empty event.
        QMetaObject::invokeMethod(
            app, [] {}, Qt::QueuedConnection);
    });
    const QEventLoop::ProcessEventsFlags flags =
        m_userInput ? QEventLoop::WaitForMoreEvents : (QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    while (!done.load(std::memory_order_acquire))
        QCoreApplication::processEvents(flags);
    if (failure)
        std::rethrow_exception(failure);
}
