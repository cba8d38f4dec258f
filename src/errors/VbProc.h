#pragma once

#include "errors/BSErrorHandling.h"

#include <QObject>
#include <QString>
#include <functional>
#include <type_traits>
#include <utility>

// The error handler of a window procedure, written once. vbProc runs the body; when anything
// escapes it (VbError, a std::exception, anything else) the handler
//   1. puts the error into the current record Err() (foreign exceptions mapped, ErrorMapping.h)
//      with the line number the body recorded (p.line, 0 = the procedure numbers no lines),
//   2. runs p.beforeRaise, if set (e.g. replace the source, set the pointer back),
//   3. calls BS_gRaiseError(procName, className, reRaise, p.statementText), which adds the
//      context line and the statement text and then
//      - OnError::ReRaise: throws the extended record on as VbError to the caller's handler;
//      - OnError::Report: shows the problem report; p.afterReport runs, the record is cleared
//        and vbProc returns a value-initialised result (false, 0, empty …).
//
//   void frmKanzleiumstellung::mShowKunden()
//   {
//       vbProc(__func__, this, OnError::ReRaise, [&](VbProc &p) {
//           p.statementText = sql;          // what the handler reports, changed as work goes on
//           ...
//       });
//   }
//   bool ok = vbProc(__func__, this, OnError::ReRaise, [&](VbProc &p) { return …; });
//
// The name is the one the context line shows: __func__ where it is the function's own, a text
// where one procedure serves under several names (the previews).
// The body may also take no argument when it keeps no statement text. The class name comes
// from the object's meta-object (the type name of the window at run time) or is given as text.
struct VbProc {
    QString statementText;                          // handed to BS_gRaiseError
    qint32 line = 0;                                // last numbered statement, 0 = none
    std::function<void(ErrorRecord &)> beforeRaise; // runs before BS_gRaiseError
    std::function<void()> afterReport;              // OnError::Report: runs after the report
};

enum class OnError { ReRaise, Report };

namespace vbproc_detail {
template <class F> decltype(auto) invokeBody(F &body, VbProc &p)
{
    if constexpr (std::is_invocable_v<F &, VbProc &>)
        return body(p);
    else
        return body();
}
// The handler; with OnError::ReRaise it always throws.
void handle(const char *procName, const QString &className, OnError onError, VbProc &p);
QString classNameOf(const QObject *object);
} // namespace vbproc_detail

template <class F>
auto vbProc(const char *procName, const QString &className, OnError onError, F &&body)
    -> std::decay_t<decltype(vbproc_detail::invokeBody(body, std::declval<VbProc &>()))>
{
    using R = std::decay_t<decltype(vbproc_detail::invokeBody(body, std::declval<VbProc &>()))>;
    VbProc p;
    try {
        return vbproc_detail::invokeBody(body, p);
    } catch (...) {
        vbproc_detail::handle(procName, className, onError, p);
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
}

template <class F> auto vbProc(const char *procName, const QObject *self, OnError onError, F &&body)
{
    return vbProc(procName, vbproc_detail::classNameOf(self), onError, std::forward<F>(body));
}
