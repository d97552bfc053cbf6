/*
 * FakePrinter keeps each finished document and raw job while available; otherwise it records "no
 * printer". Each successful call clears the previous error.
 */
#include "platform/printer.h"

namespace zentavo {

bool FakePrinter::endDoc() {
    std::vector<PrintedLine> lines = takeLines();
    if (!available) {
        error_ = QStringLiteral("no printer");
        return false;
    }
    error_.clear();
    documents_.push_back(std::move(lines));
    return true;
}

bool FakePrinter::sendRaw(const QByteArray& bytes) {
    if (!available) {
        error_ = QStringLiteral("no printer");
        return false;
    }
    error_.clear();
    rawJobs_.push_back(bytes);
    return true;
}

} // namespace zentavo
