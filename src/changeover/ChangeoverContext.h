#pragma once

#include "changeover/RunState.h"
#include "errors/VbError.h"
#include "suite/ROTEntrypoint.h"
#include "suite/ServiceAgreements.h"

#include <QString>
#include <QVector>
#include <functional>
#include <limits>
#include <memory>

// The state that a changeover run works on. ChangeoverRun owns the variables (an operation of
// the journal its own id arrays and problem count, a test its harness); the context refers to
// them, so that the steps, the runner and the synchronisation can be driven without a window.
//
// Id arrays: QVector<qint32> with lower bound 0. A run starts each as one element holding 0,
// which counts as empty; an erased array has no element at all.
struct ChangeoverContext {
    // mWriteProtocol(kind, procedure text, message); may raise a VbError.
    using ProtocolWriter = std::function<void(qint32 kind, const QString &proc, const QString &msg)>;
    // GetParameter of SystemParameters: the text of a system parameter; may raise.
    using ParameterReader = std::function<QString(qint32 nr)>;
    // DescribeCreate of ComponentCheck: the diagnosis of a coming creation.
    using CreateDescriber = std::function<QString(const QString &library, const QString &statement)>;
    // Runs one piece of database work and returns when it is done, raising what it raised.
    // The window runs it on a worker thread and keeps painting meanwhile; empty = inline.
    // Everything a piece touches (a database command object from creation to release)
    // stays inside that piece's thread.
    using DatabaseWork = std::function<void(const std::function<void()> &work)>;

    QString className; // the window's class name, for the error context lines
    ProtocolWriter writeProtocol;
    ParameterReader getParameter;
    CreateDescriber describeCreate;
    DatabaseWork runDatabaseWork;

    qint32 &mlFehlerAnzahl;
    bool &mbKanzleiOnline;
    QVector<qint32> &malMandantNrn;
    QVector<qint32> &malDauAuftragIDs;
    QVector<qint32> &malAuftragIDs;
    std::unique_ptr<IROTEntrypoint> &moKsd;
    std::unique_ptr<ICAuftragCPM> &moAuftragCPM;
    // The run's own state (journal, stop request, progress); null: no journal, no stop, as a
    // context of a single procedure in a test.
    RunState *run = nullptr;

    // The user asked to stop the run: no further statement is sent.
    bool cancelled() const { return run && run->cancel.load(); }
    // The step of a category begins: where the id arrays stand now.
    void markStep(int category = -1) const
    {
        if (run) {
            run->category = category;
            run->part = 1;
            run->mark = {RunState::filled(malMandantNrn), RunState::filled(malDauAuftragIDs),
                         RunState::filled(malAuftragIDs)};
            run->collections.clear();
            if (run->ensureLock)
                run->ensureLock();
        }
    }
    // The step's UPDATE did not take effect: the ids it collected would send keys of rows that
    // did not move, so they go again.
    void dropStepIds() const
    {
        if (!run)
            return;
        RunState::restore(malMandantNrn, run->mark.mandantNrn);
        RunState::restore(malDauAuftragIDs, run->mark.dauerAuftragIds);
        RunState::restore(malAuftragIDs, run->mark.auftragIds);
    }
    // A statement of a step ended (progress window).
    void stepChanged() const
    {
        if (run && run->changed)
            run->changed();
    }

    // Runs work through runDatabaseWork, or directly when none is set.
    void database(const std::function<void()> &work) const
    {
        if (runDatabaseWork)
            runDatabaseWork(work);
        else
            work();
    }

    // One more problem recorded in the protocol.
    void countProblem() const
    {
        if (mlFehlerAnzahl == std::numeric_limits<qint32>::max())
            throw VbError(ErrNo::Overflow, QStringLiteral("Überlauf"));
        ++mlFehlerAnzahl;
    }

    // Start of a run: each array one element holding 0.
    void redimIdArrays() const
    {
        malMandantNrn = QVector<qint32>(1, 0);
        malDauAuftragIDs = QVector<qint32>(1, 0);
        malAuftragIDs = QVector<qint32>(1, 0);
    }
    // End of a run that completed: no elements, storage released.
    void eraseIdArrays() const
    {
        malMandantNrn = QVector<qint32>();
        malDauAuftragIDs = QVector<qint32>();
        malAuftragIDs = QVector<qint32>();
    }
};
