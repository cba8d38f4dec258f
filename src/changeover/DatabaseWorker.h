#pragma once

#include <QThread>
#include <functional>

// Runs the database work of a changeover run on a thread of its own, one piece after the
// other, while the window's thread keeps painting. run() returns when the piece is done and
// raises what it raised. While it waits, the window's thread handles no user input (mouse,
// keys), so nothing can start a second action in the middle of a statement.
//
// A Qt SQL connection belongs to the thread that opened it; a piece must therefore make,
// use and release its database objects on this thread (the statement runner does: a command
// object is created and released inside the pieces).
class DatabaseWorker {
public:
    DatabaseWorker();
    ~DatabaseWorker();
    DatabaseWorker(const DatabaseWorker &) = delete;
    DatabaseWorker &operator=(const DatabaseWorker &) = delete;

    void run(const std::function<void()> &work);
    // While a modal window of the caller takes the user's input (the progress window with its
    // "Abbrechen"), the waiting thread may pass input on; off by default.
    void setAcceptUserInput(bool on) { m_userInput = on; }
    // The thread the pieces run on (DatabaseCommand::sessionOfThread names its session).
    const QThread *thread() const { return &m_thread; }

private:
    QThread m_thread;
    QObject *m_receiver; // lives on m_thread
    bool m_userInput = false;
};
