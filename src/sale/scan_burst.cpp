#include "sale/scan_burst.h"

namespace zentavo {

namespace {

bool within(quint64 earlier, quint64 later) {
    // Time stamps of the window system only grow; one from the past starts afresh.
    return later >= earlier && later - earlier <= ScanBurst::MaxGapMs;
}

} // namespace

bool ScanBurst::digit(quint64 ms) {
    const bool starts = digits_ == 0 || !within(last_, ms);
    digits_ = starts ? 1 : digits_ + 1;
    last_ = ms;
    return starts;
}

bool ScanBurst::enter(quint64 ms) {
    const bool scan = digits_ >= MinDigits && within(last_, ms);
    other();
    return scan;
}

void ScanBurst::other() {
    digits_ = 0;
}

} // namespace zentavo
