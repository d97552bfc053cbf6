#pragma once
// Reading back a saved report: the records of a CSV file and the text lines of a PDF.

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QFile>

#include <optional>
#include <vector>

namespace zentavo::testsupport {

// The records of a CSV file (";" between fields, quoted fields as a spreadsheet reads them),
// after its byte order mark.
inline std::vector<QStringList> csvRecords(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u';') {
            record << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            record << field;
            field.clear();
            records.push_back(record);
            record.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return records;
}

// The lines of a PDF's text as pdftotext lays them out, each with its runs of blanks made one
// and empty lines left out; nothing when pdftotext is not installed or cannot read it.
inline std::optional<QStringList> pdfTextLines(const QByteArray& pdf) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) return std::nullopt;
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("report.pdf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return std::nullopt;
    file.close();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file.fileName(), QStringLiteral("-")});
    if (!text.waitForFinished(20000) || text.exitCode() != 0) return std::nullopt;
    QStringList lines;
    for (const QString& line : QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString simple = line.simplified();
        if (!simple.isEmpty()) lines << simple;
    }
    return lines;
}

// The printed lines as pdfTextLines gives them back: blanks made one, empty ones left out.
template <typename Lines>
QStringList simplifiedLines(const Lines& lines) {
    QStringList simple;
    for (const auto& line : lines) {
        const QString text = QString(line.text).simplified();
        if (!text.isEmpty()) simple << text;
    }
    return simple;
}

} // namespace zentavo::testsupport
