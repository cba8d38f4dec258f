#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Every file dialog of the program goes through here, so that a test can answer it in advance
// and no test ever blocks on one (as MessageBoxService does for message boxes). Where nobody
// can answer (test mode, the offscreen platform), a dialog answers the next queued name or,
// with none queued, the empty name (the user cancelled).
class FileDialogService {
public:
    // The file to save to; empty when cancelled.
    static QString saveFileName(QWidget *parent, const QString &caption, const QString &suggested,
                                const QString &filter);

    // The folder of the last file chosen in a file dialog of this program; empty before the first.
    static QString lastDirectory();

    // Test support.
    static void setNextFileName(const QString &path);
    static const QStringList &asked(); // the captions of the dialogs asked, in order
    static void clear();
};
