#include "widgets/WidgetComponents.h"

#include "errors/ComponentFactory.h"
#include "errors/ErrorReporter.h"
#include "suite/ProtocolDisplay.h"
#include "widgets/BSErrorClass.h"
#include "widgets/BSHelpClass.h"
#include "widgets/ChildWindowPlacement.h"
#include "widgets/CursorService.h"
#include "widgets/MessageBoxService.h"
#include "widgets/ProtocolViewer.h"
#include "widgets/QtGermanTexts.h"

namespace {
class WidgetErrorReporter : public IErrorReporter {
public:
    void restorePointer() override { CursorService::restore(); }
    void showFallbackReport(const QString &text, const QString &title) override
    {
        MessageBoxService::show(nullptr, text, title, MessageBoxService::Critical, MessageBoxService::Ok,
                                MessageBoxService::Ok);
    }
};

class ProtocolViewerDisplay : public IProtocolDisplay {
public:
    void show(const QString &filePath, const QString &application, const QString &caption) override
    {
        ProtocolViewer::showFile(filePath, application, caption);
    }
};
} // namespace

void registerWidgetComponents()
{
    ErrorReporter::set(std::make_unique<WidgetErrorReporter>());
    ComponentFactory<IBSErrorClass>::setDefault([] { return std::make_unique<BSErrorClass>(); });
    ComponentFactory<IBSHelpClass>::setDefault([] { return std::make_unique<BSHelpClass>(); });
    ComponentFactory<IProtocolDisplay>::setDefault([] { return std::make_unique<ProtocolViewerDisplay>(); });
    // Every other window of the program opens on the main window and inside the screen.
    ChildWindowPlacement::install();
    // Qt's own dialogs and buttons speak German, as the program does.
    installQtGermanTexts();
}
