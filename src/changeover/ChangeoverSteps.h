#pragma once

#include "changeover/ChangeoverContext.h"
#include "changeover/StatementRunner.h"
#include "suite/SelectionInput.h"

// The changeover step of a category, one procedure for the seven rows of ChangeoverCategories:
// it builds the category's statements, collects the keys for the synchronisation, writes each
// UPDATE to the protocol and runs it (with the rows it changes, for the run journal). A request to
// stop (the context's run state) takes effect between statements: the statement that runs
// finishes, the next one is not sent. Failed statements and collections are absorbed by the
// StatementRunner; any other error (a protocol entry that cannot be written, a client list that is
// no id list) goes up to the caller with the step's context line (its procedure name,
// "mConvertMandanten" …) and its UPDATE as statement text.
class ChangeoverSteps {
public:
    explicit ChangeoverSteps(const ChangeoverContext &ctx) : m_ctx(ctx), m_runner(ctx) {}

    // Runs the step of a category index 0 to 6 (nothing for any other index). only: 0 every
    // UPDATE of the category; for the customer master 1 only the customers', 2 only the mandates'
    // (the rest of a run in which the other one went through).
    void runCategory(int index, const SelectionInput &in, int only = 0);

    StatementRunner &runner() { return m_runner; }

private:
    // The user asked to stop: the rest of the step is not sent.
    bool stopped() const;

    const ChangeoverContext &m_ctx;
    StatementRunner m_runner;
};
