/*
 * Lets the changeover code run in tests without a window or a protocol file. ChangeoverHarness
 * owns the variables and connects them to a ChangeoverContext, whose callbacks lead back into the
 * harness: protocol writes end up in a list, and parameter queries get a fixed answer. A test sets
 * the variables or failWrite first, runs code on ctx and then examines the recorded entries.
 */
#pragma once

#include "changeover/ChangeoverContext.h"
#include "errors/VbError.h"
#include "suite/ROTEntrypoint.h"
#include "suite/SelectionInput.h"
#include "suite/ServiceAgreements.h"

#include <QList>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

struct RecordedEntry {
    qint32 kind;
    QString proc;
    QString msg;
    bool operator==(const RecordedEntry &o) const { return kind == o.kind && proc == o.proc && msg == o.msg; }
};

inline std::ostream &operator<<(std::ostream &os, const RecordedEntry &e)
{
    return os << "{" << e.kind << ", \"" << e.proc.toStdString() << "\", \"" << e.msg.toStdString() << "\"}";
}

// The window variables a run works on, with a protocol that records its entries, and the
// context over them.
struct ChangeoverHarness {
    qint32 mlFehlerAnzahl = 0;
    bool mbKanzleiOnline = true;
    // Each array starts with a single element 0, not empty.
    QVector<qint32> malMandantNrn{0};
    QVector<qint32> malDauAuftragIDs{0};
    QVector<qint32> malAuftragIDs{0};
    std::unique_ptr<IROTEntrypoint> moKsd;
    std::unique_ptr<ICAuftragCPM> moAuftragCPM;

    QList<RecordedEntry> entries;
    QString parameter156 = QStringLiteral("2");
    // Decides per entry whether the protocol write fails (raises error 75).
    std::function<bool(const RecordedEntry &)> failWrite;

    // Declared after the variables it is built from, as members are initialised in order of
    // declaration. The callbacks capture this, so a harness must stay where it was created.
    ChangeoverContext ctx{
        .className = QStringLiteral("frmKanzleiumstellung"),
        .writeProtocol =
            [this](qint32 kind, const QString &proc, const QString &msg) {
                const RecordedEntry e{kind, proc, msg};
                // An empty failWrite means that writes succeed. A failing one throws before the
                // append, so its entry is not recorded.
                if (failWrite && failWrite(e))
                    throw VbError(ErrNo::FileIo, QStringLiteral("Protokoll nicht schreibbar"));
                entries.append(e);
            },
        .getParameter = [this](qint32 nr) { return nr == 156 ? parameter156 : QString(); },
        .describeCreate = {},
        .runDatabaseWork = {},
        .mlFehlerAnzahl = mlFehlerAnzahl,
        .mbKanzleiOnline = mbKanzleiOnline,
        .malMandantNrn = malMandantNrn,
        .malDauAuftragIDs = malDauAuftragIDs,
        .malAuftragIDs = malAuftragIDs,
        .moKsd = moKsd,
        .moAuftragCPM = moAuftragCPM,
    };

    void redimIds() { ctx.redimIdArrays(); }

    QList<RecordedEntry> entriesOfKind(qint32 kind) const
    {
        // Keeps the order in which the entries were written.
        QList<RecordedEntry> out;
        for (const auto &e : entries)
            if (e.kind == kind)
                out.append(e);
        return out;
    }
};

// Source 1, target 2, no client selected, both flags off, every option box clear, year 2000.
inline SelectionInput seedInput()
{
    SelectionInput in;
    in.mlKanzleiVon = 1;
    in.mlKanzleiAuf = 2;
    in.jahr = 2000;
    return in;
}
