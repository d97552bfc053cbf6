#pragma once
// Setting the machine's date and time (the login sets them from the server's clock).

#include <QDateTime>
#include <vector>

namespace zentavo {

class SystemTime {
public:
    virtual ~SystemTime() = default;
    // Tries to set the system clock; failures (missing rights) are ignored.
    virtual void set(const QDateTime& localTime) = 0;
};

// Sets the real clock, unless the installation turned it off. The demo always turns it off.
class SystemTimeSetter : public SystemTime {
public:
    explicit SystemTimeSetter(bool enabled) : enabled_(enabled) {}
    void set(const QDateTime& localTime) override;

private:
    bool enabled_;
};

// For tests: records what the program asked for; the clock is never touched.
class FakeSystemTime : public SystemTime {
public:
    void set(const QDateTime& localTime) override { requests_.push_back(localTime); }
    const std::vector<QDateTime>& requests() const { return requests_; }

private:
    std::vector<QDateTime> requests_;
};

} // namespace zentavo
