#pragma once

#include <QString>
#include <memory>

// What reporting an error needs from the layer that owns the windows. The error module knows no
// window: the program registers the real reporter (message box and mouse pointer, see
// widgets/WidgetComponents.h), a test registers one that records. With none registered the
// fallback report goes to the standard error output, so a program without a window still
// says what went wrong.
class IErrorReporter {
public:
    virtual ~IErrorReporter() = default;
    // The application-wide pointer back to the arrow before a report is shown.
    virtual void restorePointer() = 0;
    // The fallback report: a modal box with the stop icon and OK, shown when the problem report
    // component cannot be created or fails.
    virtual void showFallbackReport(const QString &text, const QString &title) = 0;
};

namespace ErrorReporter {
// Takes the reporter over; null goes back to the standard error output.
void set(std::unique_ptr<IErrorReporter> reporter);
// The registered reporter, or the standard-error one.
IErrorReporter &current();
} // namespace ErrorReporter
