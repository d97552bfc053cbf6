#include "platform/windows/qt_printer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>

namespace zentavo {

namespace {

QFont fontOf(const PrinterFont& font) {
    QFont result(font.name);
    result.setStyleHint(QFont::TypeWriter); // a monospaced face where the named one is missing
    result.setPointSizeF(font.points);
    result.setBold(font.bold);
    return result;
}

} // namespace

bool QtPrinter::endDoc() {
    const std::vector<PrintedLine> lines = takeLines();
    error_.clear();
    if (lines.empty()) return true;

    QPrinter printer(QPrinter::HighResolution);
    QString pdfFile = pdfFile_;
    if (pdfFile.isEmpty() && printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty()) {
        if (folderWithoutQueue_.isEmpty()) {
            error_ = QStringLiteral("no printer is installed");
            return false;
        }
        pdfFile = nextFolderFile(QStringLiteral("pdf"));
        if (pdfFile.isEmpty()) {
            error_ = QStringLiteral("the print folder %1 cannot be made").arg(folderWithoutQueue_);
            return false;
        }
    }
    if (!pdfFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfFile);
    }

    QPainter painter;
    if (!painter.begin(&printer)) {
        error_ = QStringLiteral("the printer did not accept the document");
        return false;
    }
    const int pageHeight = painter.viewport().height();
    int top = 0;
    for (const PrintedLine& line : lines) {
        painter.setFont(fontOf(line.font));
        const QFontMetrics metrics = painter.fontMetrics();
        if (top > 0 && top + metrics.lineSpacing() > pageHeight) {
            printer.newPage();
            top = 0;
        }
        const int left = (std::max(line.column, 1) - 1) * metrics.horizontalAdvance(QLatin1Char(' '));
        painter.drawText(left, top + metrics.ascent(), line.text);
        top += metrics.lineSpacing();
    }
    if (!painter.end()) {
        error_ = QStringLiteral("the printer did not accept the document");
        return false;
    }
    return true;
}

bool QtPrinter::sendRaw(const QByteArray& bytes) {
    error_.clear();
    const QString queue = QPrinterInfo::defaultPrinterName();
    if (pdfFile_.isEmpty() && queue.isEmpty() && !folderWithoutQueue_.isEmpty()) {
        QFile file(nextFolderFile(QStringLiteral("prn")));
        if (file.fileName().isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            file.write(bytes) != bytes.size() || !file.flush()) {
            error_ = QStringLiteral("the print folder %1 cannot be written").arg(folderWithoutQueue_);
            return false;
        }
        return true;
    }
    if (!pdfFile_.isEmpty() || queue.isEmpty()) {
        error_ = QStringLiteral("no printer is installed");
        return false;
    }
    QProcess lp;
    lp.start(QStringLiteral("lp"), {QStringLiteral("-d"), queue, QStringLiteral("-o"), QStringLiteral("raw")});
    if (!lp.waitForStarted()) {
        error_ = QStringLiteral("the print command lp cannot be started");
        return false;
    }
    lp.write(bytes);
    lp.closeWriteChannel();
    if (!lp.waitForFinished() || lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        error_ = QStringLiteral("the printer did not accept the job");
        return false;
    }
    return true;
}

QString QtPrinter::nextFolderFile(const QString& extension) const {
    const QDir folder(folderWithoutQueue_);
    if (!folder.mkpath(QStringLiteral("."))) return {};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1;; ++n) {
        const QString name =
            folder.filePath(QStringLiteral("%1-%2.%3").arg(stamp).arg(n, 3, 10, QLatin1Char('0')).arg(extension));
        if (!QFile::exists(name)) return name;
    }
}

} // namespace zentavo
