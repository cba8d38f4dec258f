#pragma once

// The components that open windows serve the layers below through interfaces of theirs: the
// problem report (errors/IBSErrorClass.h) and the fallback box and pointer of error reporting
// (errors/ErrorReporter.h), the help (service/IBSHelpClass.h) and the protocol viewer
// (suite/ProtocolDisplay.h); it also places the program's other windows (ChildWindowPlacement)
// and loads Qt's German texts (QtGermanTexts). The program, the headless driver and the window tests call this
// once, after the QApplication exists; tests still replace any of them with setCreator.
void registerWidgetComponents();
