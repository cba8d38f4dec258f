#pragma once

#include <QList>
#include <QString>
#include <QVector>
#include <atomic>
#include <functional>

// What one changeover run keeps beyond the window's variables: whether it writes the run journal
// and under which run id, how many journalled UPDATEs it has sent, where the id arrays stood when
// the current step began (so that the ids of a step whose UPDATE did not take effect go again),
// whether the user asked to stop, and how many rows have moved so far.
//
// The window owns one for all runs and resets it at the start of each.
struct RunState {
    // The id arrays when the current step began: their sizes, 0 for an array in its empty state
    // (one element 0).
    struct IdMark {
        qsizetype mandantNrn = 0;
        qsizetype dauerAuftragIds = 0;
        qsizetype auftragIds = 0;
    };

    // A collection of the current step whose gate passed: its query, the column it reads and the
    // array it fills ('M' client numbers, 'D' standing orders, 'A' orders). The journalled step
    // reads it again inside its transaction, so that the ids it journals and synchronises are
    // those of the rows its UPDATE changes, also when another program changed rows in between.
    struct Collection {
        QChar art;
        QString statement;
        QString column;
    };

    bool journal = false; // the steps journal their UPDATEs (run id below)
    qint32 runId = 0;
    qint32 step = 0; // journalled UPDATEs sent so far; the next one is step + 1
    // The category of the step that runs (-1: none) and which of its UPDATEs (1; 2 for the
    // mandates of the customer master): the journal records per UPDATE what became of it.
    qint32 category = -1;
    qint32 part = 1;
    IdMark mark;
    QList<Collection> collections; // of the current step
    std::atomic<bool> cancel{false};
    qint64 rowsMoved = 0;
    // Called on the window's thread after each statement of a step, for the progress window.
    std::function<void()> changed;
    // Called before the step of a category begins (a completion's rest, a repetition), for the
    // progress window.
    std::function<void(int category)> categoryBegins;
    // Called before each step and before the synchronisation: raises a VbError when the run lock
    // was lost and could not be had again (the run must stop then); empty: nothing to check.
    std::function<void()> ensureLock;

    void reset(bool withJournal, qint32 id)
    {
        journal = withJournal;
        runId = id;
        step = 0;
        category = -1;
        part = 1;
        mark = {};
        collections.clear();
        cancel = false;
        rowsMoved = 0;
    }

    // The size an id array counts with: 0 in its empty state.
    static qsizetype filled(const QVector<qint32> &a) { return (a.size() == 1 && a.at(0) == 0) ? 0 : a.size(); }
    // The elements appended since the mark.
    static QVector<qint32> since(const QVector<qint32> &a, qsizetype mark)
    {
        const qsizetype n = filled(a);
        return n > mark ? a.mid(mark) : QVector<qint32>();
    }
    // Back to the mark: the empty state again for a mark of 0.
    static void restore(QVector<qint32> &a, qsizetype mark)
    {
        if (mark == 0)
            a = QVector<qint32>(1, 0);
        else if (a.size() > mark)
            a.resize(mark);
    }
};
