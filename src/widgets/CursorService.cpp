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

namespace {
void setPointer(CursorService::Pointer p, Qt::CursorShape shape)
{
    State &s = state();
    s.changes.append(p);
    s.pointer = p;
    if (!qGuiApp)
        return;
    if (s.overrideSet) {
        QGuiApplication::changeOverrideCursor(shape);
    } else {
        QGuiApplication::setOverrideCursor(shape);
        s.overrideSet = true;
    }
}
} // namespace

void CursorService::setHourglass() { setPointer(Pointer::Hourglass, Qt::WaitCursor); }

void CursorService::setBusy() { setPointer(Pointer::Busy, Qt::BusyCursor); }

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
