/*
 * Asks for a save path in a Qt dialog with one name filter per requested file kind, and keeps the
 * last chosen folder between calls in folder_. While the dialog is open, the default suffix
 * follows the selected filter. After it closes, the path gets the selected kind's extension unless
 * it already ends in one of the requested extensions.
 */
#include "platform/windows/qt_file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace zentavo {

std::optional<QString> QtFileDialogs::askSaveFile(const SaveFileRequest& request) {
    // The documents folder is used only while no folder is kept, and the home folder is used when
    // the documents folder is missing.
    if (folder_.isEmpty()) {
        folder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder_.isEmpty() || !QDir(folder_).exists()) folder_ = QDir::homePath();
    }
    QFileDialog dialog(QApplication::activeWindow(), request.title, folder_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const FileKind& kind : request.kinds)
        filters << QStringLiteral("%1 (*.%2)").arg(kind.description, kind.extension);
    dialog.setNameFilters(filters);
    // The default suffix follows the kind selected, so that the dialog's question before
    // replacing a file is about the file that will be written.
    if (!request.kinds.empty()) dialog.setDefaultSuffix(request.kinds.front().extension);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &filters, &request](const QString& filter) {
        // A filter that is not found leaves the suffix as it was.
        const qsizetype index = filters.indexOf(filter);
        if (index >= 0) dialog.setDefaultSuffix(request.kinds[static_cast<std::size_t>(index)].extension);
    });
    dialog.selectFile(request.proposedName);
    // Cancelling, or accepting with no file, gives no path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;

    QString path = dialog.selectedFiles().front();
    const QString chosenFilter = dialog.selectedNameFilter();
    const qsizetype index = filters.indexOf(chosenFilter);
    const QString suffix = QFileInfo(path).suffix();
    bool known = false;
    for (const FileKind& kind : request.kinds)
        if (suffix.compare(kind.extension, Qt::CaseInsensitive) == 0) known = true;
    if (!known && index >= 0) path += QLatin1Char('.') + request.kinds[static_cast<std::size_t>(index)].extension;
    // The next dialog opens in this file's folder.
    folder_ = QFileInfo(path).absolutePath();
    return path;
}

} // namespace zentavo
