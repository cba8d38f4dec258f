#include "errors/ErrorReporter.h"

#include <cstdio>

namespace {
class StderrReporter : public IErrorReporter {
public:
    void restorePointer() override {}
    void showFallbackReport(const QString &text, const QString &title) override
    {
        std::fprintf(stderr, "%s\n%s\n", qUtf8Printable(title), qUtf8Printable(text));
        std::fflush(stderr);
    }
};

std::unique_ptr<IErrorReporter> &registered()
{
    static std::unique_ptr<IErrorReporter> r;
    return r;
}
} // namespace

namespace ErrorReporter {
void set(std::unique_ptr<IErrorReporter> reporter) { registered() = std::move(reporter); }

IErrorReporter &current()
{
    static StderrReporter fallback;
    return registered() ? *registered() : fallback;
}
} // namespace ErrorReporter
