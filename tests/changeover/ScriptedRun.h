#pragma once

// A ChangeoverRun without a window: a RunUi that answers in advance and records what a person
// would see, and the program around the run (the demo login, the suite home's tools, protocol
// files named as the program names them).
#include "ChangeoverHarness.h"
#include "changeover/ChangeoverRun.h"
#include "changeover/RunUi.h"
#include "errors/VbProc.h"
#include "suite/BSToolsClass.h"
#include "suite/ProtocolFormat.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

// Answers the boxes in order (then with their default button) and records what a person would see.
class ScriptedUi : public RunUi {
public:
    struct Box {
        QString text;
        Icon icon;
        Buttons buttons;
        Button defaultButton;
    };
    QList<Button> answers;
    QStringList shown; // the texts of `boxes`
    QList<Box> boxes;
    QList<int> progressCategories;
    int rowsChangedCalls = 0;
    int quitCalls = 0;
    bool protocolShown = false;
    bool hourglassOn = false;

    Button show(const QString &text, Icon icon, Buttons buttons, Button defaultButton) override
    {
        shown << text;
        boxes.append({text, icon, buttons, defaultButton});
        if (!answers.isEmpty())
            return answers.takeFirst();
        return defaultButton == NoButton ? Ok : defaultButton;
    }
    void beginProgress(const QString &) override {}
    void progress(int category, int, int) override { progressCategories << category; }
    void rowsMoved() override {}
    void endProgress() override {}
    void hourglass(bool on) override { hourglassOn = on; }
    void rowsChanged() override { ++rowsChangedCalls; }
    bool schedulerAvailable() override { return true; }
    void showProtocol() override { protocolShown = true; }
    void quit() override { ++quitCalls; }
};

// A run 1 → 2 of every category on the seed data, its protocol recorded in `entries`.
struct ScriptedRun {
    QList<RecordedEntry> entries;
    ScriptedUi ui;
    BSToolsClass tools;
    ChangeoverRun run{QStringLiteral("frmKanzleiumstellung"),
                      [this](qint32 kind, const QString &proc, const QString &msg) { entries.append({kind, proc, msg}); }};
    ChangeoverRun::Selection s;

    ScriptedRun()
    {
        run.setUi(&ui);
        run.mbKanzleiOnline = true;
        ChangeoverRun::Program program;
        program.benutzer = QStringLiteral("demo");
        program.mitId = 11;
        program.bsTools = &tools;
        program.protocolFileName = [](const QDateTime &start) {
            return QStringLiteral("VemoKanzleiumstellung_") + start.toString(QStringLiteral("yyyyMMdd-HHmmss"));
        };
        // The check after a run reads the protocol the run wrote: here the entries.
        program.protocolReader = [this](const QString &) {
            QList<ProtocolEntry> out;
            for (const RecordedEntry &e : entries) {
                ProtocolEntry p;
                p.kind = e.kind;
                p.texts = QStringList(ProtocolFormat::TextCount);
                p.texts[0] = e.proc;
                p.texts[1] = e.msg;
                out.append(p);
            }
            return std::optional<QList<ProtocolEntry>>(out);
        };
        run.setProgram(std::move(program));
        s.kanzleiVon = 1;
        s.kanzleiAuf = 2;
        s.kanzleiVonText = QStringLiteral("1 Kanzlei A");
        s.kanzleiVonNr = 1;
        s.kanzleiAufText = QStringLiteral("2 Kanzlei B");
        s.categories = {0, 1, 2, 3, 4, 5, 6};
        s.clientIds = [] { return ClientIds(); };
        s.input = [] { return seedInput(); };
        s.benutzer = QStringLiteral("demo");
    }
    // "Ausführen" inside the window procedure's handler, which reports what stops the run.
    void action(OnError onError = OnError::ReRaise)
    {
        vbProc("mAction", QStringLiteral("frmKanzleiumstellung"), onError, [&](VbProc &p) { run.mAction(p, s); });
        run.endAction();
    }
    // The protocol as "kind|procedure|message".
    QStringList protocol() const
    {
        QStringList out;
        for (const RecordedEntry &e : entries)
            out << QString::number(e.kind) + "|" + e.proc + "|" + e.msg;
        return out;
    }
};
