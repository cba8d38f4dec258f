#include "widgets/FileDialogService.h"

#include "widgets/MessageBoxService.h"

#include <QFileDialog>
#include <QQueue>

namespace {
struct State {
    QQueue<QString> answers;
    QStringList asked;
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
    if (!state().answers.isEmpty())
        return state().answers.dequeue();
    if (!MessageBoxService::interactive())
        return {};
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

void FileDialogService::setNextFileName(const QString &path) { state().answers.enqueue(path); }

const QStringList &FileDialogService::asked() { return state().asked; }

void FileDialogService::clear()
{
    state().answers.clear();
    state().asked.clear();
}
