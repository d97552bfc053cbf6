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

    bool endDoc() override;
    // A raw job to the default printer queue through CUPS's lp (-o raw).
    bool sendRaw(const QByteArray& bytes) override;

private:
    QString pdfFile_;
};

} // namespace zentavo
