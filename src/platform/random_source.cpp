/*
 * Draws ticket serial numbers from Qt's system generator, or replays scripted numbers in tests.
 */
#include "platform/random_source.h"

#include <QRandomGenerator>

namespace zentavo {

int SecureRandom::between(int low, int high) {
    // bounded excludes its upper end, hence the plus one: between(1, 6) asks bounded(1, 7).
    return QRandomGenerator::system()->bounded(low, high + 1);
}

int FakeRandom::between(int low, int) {
    if (script_.empty()) return low;
    const int value = script_.front();
    script_.pop_front();
    return value;
}

} // namespace zentavo
