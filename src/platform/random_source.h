#pragma once
// Random numbers for ticket serials. The serial pays a winning ticket, so it comes from the
// system's secure generator, never from a clock-seeded one.

#include <deque>

namespace zentavo {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A whole number from `low` to `high`, both included.
    virtual int between(int low, int high) = 0;
};

class SecureRandom : public RandomSource {
public:
    int between(int low, int high) override;
};

// For tests: answers the scripted numbers in order, then `low`.
class FakeRandom : public RandomSource {
public:
    int between(int low, int high) override;
    void script(int value) { script_.push_back(value); }

private:
    std::deque<int> script_;
};

} // namespace zentavo
