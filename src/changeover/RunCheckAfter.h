#pragma once

#include "changeover/ChangeoverContext.h"
#include "suite/ProtocolFormat.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The check after a changeover ("Nachprüfung"): from the database and the run journal, not from
// what the run counted itself, whether a run of the journal took its whole effect and kept it.
//
//   1 every row the journal says the run moved still holds what the run wrote; otherwise who
//     changed it since, as far as the database knows (a later changeover; otherwise "seitdem
//     geändert"), or that it is gone;
//   2 every ticked category went through, and its UPDATE's own selection, built from the run's
//     choice as its journal row records it, selects nothing any more: a row it selects is a row of
//     the moved clients that stayed at the source office although the options did not leave it;
//   3 every client number the run collected for the portal went into the portal's outbox after
//     the run began (when the run told the portal and the portal is in use, parameter 156 >= 2);
//   4 every service agreement of a standing order or order that the run moved or collected points
//     to the office of that standing order or order;
//   5 the rows each step of the journal changed are the rows its protocol entry says
//     ("Umstellung: 4 Datensätze umgestellt"), and so are the run row's counts.
//
// Every statement goes into the protocol before it is sent (procedure text "Nachprüfung"); a
// database failure is raised. An undone run, a run still going on (or interrupted) and an
// operation that is not a changeover are not checked: the result says so.
struct RunCheckDeviation {
    int rule = 0;  // 1 to 5 as above
    QString table; // "tAuftrag", "tServicevereinbarung", "tPortalAusgang", …
    QString key;   // "idAuftrag 5006", "flMan 301 / flAufArt 200", "Schritt 3"; empty: the table as a whole
    QString text;  // German, a whole sentence
    bool operator==(const RunCheckDeviation &o) const
    {
        return rule == o.rule && table == o.table && key == o.key && text == o.text;
    }
};

struct RunCheckResult {
    enum Status {
        InOrdnung,             // every rule holds
        Abweichungen,          // deviations lists what does not
        NichtGefunden,         // the journal has no run of that number
        KeineUmstellung,       // the number names a completion or an undo, not a changeover
        Laeuft,                // still in state "läuft": going on, interrupted or its synchronisation open
        Rueckgaengig,          // undone
        TeilweiseRueckgaengig, // an undo of it began and did not end
    };
    qint32 runId = 0;
    Status status = NichtGefunden;
    QList<RunCheckDeviation> deviations;
};

class RunCheckAfter {
public:
    // The entries of a run's protocol file (the name the journal row holds); nullopt when it
    // cannot be read.
    using ProtocolReader = std::function<std::optional<QList<ProtocolEntry>>(const QString &fileName)>;

    RunCheckAfter(const ChangeoverContext &ctx, ProtocolReader protocol);

    RunCheckResult check(qint32 runId);

    // A reader of the protocol files in a directory.
    static ProtocolReader filesIn(const QString &directory);

    static const QString CheckProc; // "Nachprüfung"

    // The result for a closing message: "Nachprüfung der Umstellung Nr. 12: in Ordnung." or the
    // number of deviations by rule, or why the run was not checked.
    static QString summary(const RunCheckResult &result);
    // The result as protocol entries: kind 3 for "in Ordnung", kind 1 for a run that is not
    // checked, kind 2 per deviation (the first 1 000 of a rule and table by name, then how many
    // more).
    struct Line {
        qint32 kind;
        QString message;
        bool operator==(const Line &o) const { return kind == o.kind && message == o.message; }
    };
    static QList<Line> protocolLines(const RunCheckResult &result);

private:
    ChangeoverContext m_ctx; // the caller's, its journal statements named as the check's

    ProtocolReader m_protocol;
};
