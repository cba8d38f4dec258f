#include "widgets/CursorService.h"

#include <QGuiApplication>

namespace {
struct State {
    CursorService::Pointer pointer = CursorService::Pointer::Default;
    bool overrideSet = false; // we pushed exactly one override cursor
    QList<CursorService::Pointer> changes;
};
State &state()
{
    static State s;
    return s;
}
} // namespace

void CursorService::setHourglass()
{
    State &s = state();
    s.changes.append(Pointer::Hourglass);
    s.pointer = Pointer::Hourglass;
    if (!s.overrideSet && qGuiApp) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        s.overrideSet = true;
    }
}

void CursorService::restore()
{
    State &s = state();
    s.changes.append(Pointer::Default);
    s.pointer = Pointer::Default;
    if (s.overrideSet && qGuiApp) {
        QGuiApplication::restoreOverrideCursor();
    }
    s.overrideSet = false;
}

CursorService::Pointer CursorService::pointer() { return state().pointer; }

const QList<CursorService::Pointer> &CursorService::changes() { return state().changes; }

void CursorService::clearChanges() { state().changes.clear(); }
