#include "sale/scan_burst.h"

namespace zentavo {

namespace {

bool within(quint64 earlier, quint64 later) {
    // Time stamps of the window system only grow; one from the past starts afresh.
    return later >= earlier && later - earlier <= ScanBurst::MaxGapMs;
}

} // namespace

bool ScanBurst::digit(quint64 ms, QChar digit) {
    const bool starts = digits_.isEmpty() || !within(last_, ms);
    if (starts) digits_.clear();
    digits_ += digit;
    last_ = ms;
    return starts;
}

bool ScanBurst::enter(quint64 ms) {
    const bool scan = digits_.size() >= MinDigits && within(last_, ms);
    scanned_ = scan ? digits_ : QString();
    other();
    return scan;
}

void ScanBurst::other() {
    digits_.clear();
}

} // namespace zentavo
