#pragma once
// The system printer through Qt PrintSupport, or a PDF file.

#include "platform/printer.h"

namespace zentavo {

class QtPrinter : public LinePrinter {
public:
    // The system's default printer. With no printer queue Qt would quietly make a PDF that goes
    // nowhere; endDoc() reports that as a failure instead.
    QtPrinter() = default;
    // Every document goes to this PDF file, overwriting it.
    explicit QtPrinter(QString pdfFile) : pdfFile_(std::move(pdfFile)) {}

    // Where the machine has no printer queue, every document becomes a new PDF file in this
    // folder (named by the time it was printed), the same pages as on paper, and a raw job a .prn
    // file beside them. The demo's printer; empty (the default) leaves a missing queue a failure.
    void setFolderWithoutQueue(QString folder) { folderWithoutQueue_ = std::move(folder); }

    bool endDoc() override;
    // A raw job to the default printer queue through CUPS's lp (-o raw).
    bool sendRaw(const QByteArray& bytes) override;

private:
    // A new file of the folder without a queue ("" when the folder cannot be made).
    QString nextFolderFile(const QString& extension) const;

    QString pdfFile_;
    QString folderWithoutQueue_;
};

} // namespace zentavo
