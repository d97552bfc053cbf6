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

} // namespace zentavo
