#include "widgets/FileDialogService.h"

#include "widgets/MessageBoxService.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QQueue>

namespace {
struct State {
    QQueue<QString> answers;
    QStringList asked;
    QString lastDirectory;
};
State &state()
{
    static State s;
    return s;
}
} // namespace

QString FileDialogService::saveFileName(QWidget *parent, const QString &caption, const QString &suggested,
                                        const QString &filter)
{
    state().asked << caption;
    QString path;
    if (!state().answers.isEmpty())
        path = state().answers.dequeue();
    else if (MessageBoxService::interactive())
        path = QFileDialog::getSaveFileName(parent, caption, suggested, filter);
    if (!path.isEmpty())
        state().lastDirectory = QFileInfo(path).absolutePath();
    return path;
}

QString FileDialogService::lastDirectory() { return state().lastDirectory; }

void FileDialogService::setNextFileName(const QString &path) { state().answers.enqueue(path); }

const QStringList &FileDialogService::asked() { return state().asked; }

void FileDialogService::clear()
{
    state().answers.clear();
    state().asked.clear();
    state().lastDirectory.clear();
}
