#pragma once

#include "changeover/ChangeoverContext.h"
#include "changeover/StatementRunner.h"
#include "suite/SelectionInput.h"

// The seven changeover steps. Each builds its statements (ChangeoverStatements), collects
// the keys for the synchronisation, writes the UPDATE to the protocol and runs it (with the rows
// it changes, for the run journal). A request to stop (the context's run state) takes effect
// between statements: the statement that runs finishes, the next one is not sent. Failed
// statements and collections are absorbed by the StatementRunner; any other error (a protocol
// entry that cannot be written, a client list that is no id list) goes up to the caller with
// the step's context line and its UPDATE as statement text.
class ChangeoverSteps {
public:
    explicit ChangeoverSteps(const ChangeoverContext &ctx) : m_ctx(ctx), m_runner(ctx) {}

    void mConvertMandanten(const SelectionInput &in);                       // category 0
    void mConvertAufArtZust(const SelectionInput &in);                      // category 1
    void mConvertVorschusspauschale(const SelectionInput &in);              // category 2
    void mConvertFaktNichtVerrechneteVorschuesse(const SelectionInput &in); // category 3
    void mConvertSerienAuftrage(const SelectionInput &in);                  // category 4
    void mConvertAuftrage(const SelectionInput &in);                        // category 5
    // category 6; only: 0 both statements, 1 only the customers', 2 only the mandates' (the rest
    // of a run in which the other one went through)
    void mConvertKunden(const SelectionInput &in, int only = 0);

    // Runs the step of a category index 0 to 6 (only: see mConvertKunden).
    void runCategory(int index, const SelectionInput &in, int only = 0);

    StatementRunner &runner() { return m_runner; }

private:
    // The user asked to stop: the rest of the step is not sent.
    bool stopped() const;

    const ChangeoverContext &m_ctx;
    StatementRunner m_runner;
};
