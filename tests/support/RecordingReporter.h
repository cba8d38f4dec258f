#pragma once

#include "errors/ComponentFactory.h"
#include "errors/ErrorReporter.h"
#include "errors/IBSErrorClass.h"

#include <QList>
#include <QString>
#include <memory>

// Error reporting for the tests of the layers below src/widgets, which have no window: the
// problem reports, the fallback reports and the pointer, recorded. install() puts it in place of
// the window's reporter and problem report; every test fixture of those layers calls it.
struct RecordingReporter {
    struct Report {
        qint32 number = 0;
        QString description;
        QString source;
    };
    struct Fallback {
        QString text;
        QString title;
    };
    static inline QList<Report> reports;     // problem reports shown, in order
    static inline QList<Fallback> fallbacks; // fallback boxes shown, in order
    static inline bool hourglass = false;    // set by a test; a report sets it back

    static void install()
    {
        reports.clear();
        fallbacks.clear();
        hourglass = false;
        ErrorReporter::set(std::make_unique<Reporter>());
        ComponentFactory<IBSErrorClass>::setDefault([] { return std::make_unique<ProblemReport>(); });
    }

private:
    struct Reporter : IErrorReporter {
        void restorePointer() override { hourglass = false; }
        void showFallbackReport(const QString &text, const QString &title) override { fallbacks.append({text, title}); }
    };
    struct ProblemReport : IBSErrorClass {
        void BS_gShowError(QString &description, QString &source, qint32 &number) override
        {
            reports.append({number, description, source});
        }
    };
};
