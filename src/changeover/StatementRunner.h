#pragma once

#include "changeover/ChangeoverContext.h"
#include "changeover/ChangeoverStatements.h"

#include <QString>
#include <QVector>

class IDatabaseCommand;

// Runs the changeover's UPDATE statements and collects the keys that the synchronisation
// needs, each through a database command object of its own (ComponentFactory<IDatabaseCommand>), one
// object per call, created, connected, used and released inside the context's database work.
//
// None of them passes a database failure on: a failed statement or collection becomes a
// kind 2 protocol entry ("Fehler: <number> <description>") and one more problem in
// mlFehlerAnzahl, and the run goes on. The handler covers the whole procedure, the protocol
// entries of the normal course included; only a failure of the handler's own kind 2 entry
// escapes (the protocol itself is broken then, and the caller's handler takes over).
class StatementRunner {
public:
    explicit StatementRunner(const ChangeoverContext &ctx) : m_ctx(ctx) {}

    // Runs one change statement; the number of rows changed, 0 after a failure.
    //
    // With the run journal on (the context's run state) and the rows the UPDATE changes given,
    // the statement runs in one transaction with the journal: the rows it will change are written
    // to the journal with their values before and after by a statement of their own (the
    // UPDATE's own selection, at an isolation level that keeps them the rows the UPDATE changes),
    // then the UPDATE is sent unchanged, the ids this step collected are journalled, and only when
    // the journal holds as many rows as the UPDATE changed does the transaction commit; otherwise
    // it is rolled back and recorded as a problem. A conflict with a concurrent change rolls back
    // and sends the step again, up to MaxAttempts times (the last ones with the table locked
    // against other writers). Every statement goes into the protocol (procedure text JournalProc)
    // before it is sent.
    //
    // An UPDATE that does not take effect (failure, rollback) takes the ids its step collected
    // out of the id arrays again: the synchronisation must not carry keys of rows that stayed.
    //
    // The journal also records what became of each UPDATE of a category (the run state's category
    // and part): a row "went through" in the step's transaction, or "failed" after its rollback.
    qint32 ExecuteSql(const QString &statement, const ChangeoverStatements::ChangedRows *rows = nullptr);
    // Query with the column Ps_Nr -> malMandantNrn; only when system parameter 156 is 2 or more.
    void mGetMandantNrn(const QString &statement);
    // Query with the column idDA -> malDauAuftragIDs; only when mbKanzleiOnline.
    void mGetDauAuftragIDs(const QString &statement, qint32 code);
    // Query with the column idAuftrag -> malAuftragIDs; only when mbKanzleiOnline.
    void mGetAuftragIDs(const QString &statement, qint32 code);

    // A step that meets concurrent changes is sent again: the first OptimisticAttempts times as
    // it is, then with the table locked against other writers for the step's short duration.
    static constexpr int OptimisticAttempts = 3;
    static constexpr int MaxAttempts = 5;
    static const QString JournalProc; // "Umstellungsjournal"

    // The category texts of the collectors' closing entries by code; empty for other codes.
    static QString dauAuftragCategory(qint32 code);
    static QString auftragCategory(qint32 code);

private:
    void collect(const QString &procText, const QString &category, const QString &column, QVector<qint32> &array,
                 const QString &statement);
    // Inside a catch block: the kind 2 entry of the current error and one more problem.
    void recordProblem(const QString &procText);
    // The UPDATE and its journal in one transaction on cmd; answers the rows changed.
    qint32 journalled(IDatabaseCommand &cmd, const QString &statement, const ChangeoverStatements::ChangedRows &rows,
                      qint32 step);
    // The journal's row of a step whose UPDATE failed (after its rollback).
    void recordFailedStep(qint32 step, const QString &failure);

    const ChangeoverContext &m_ctx;
};
