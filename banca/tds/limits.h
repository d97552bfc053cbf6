#pragma once
// Guards of the listener: failed database logins throttled per client address and per login
// name, and log lines of a repeating condition kept to a bounded rate.

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace banca::tds {

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    struct Rules {
        int addressAttempts = 5;
        int nameAttempts = 20;
        std::chrono::seconds window{15 * 60};
        std::chrono::seconds lockout{15 * 60};
    };
    explicit LoginThrottle(Rules rules) : rules_(rules) {}
    // How long this address, or this login name for this address, stays locked (zero: go on).
    std::chrono::seconds locked(const std::string& address, const std::string& login, Clock::time_point now = Clock::now());
    void failed(const std::string& address, const std::string& login, Clock::time_point now = Clock::now());
    void succeeded(const std::string& address, const std::string& login);

private:
    struct Count {
        int failures = 0;
        Clock::time_point first{}, lockedUntil{};
    };
    static void count(Count& c, int attempts, const Rules& rules, Clock::time_point now);
    void prune(std::map<std::string, Count>& counts, Clock::time_point now);

    Rules rules_;
    std::mutex mutex_;
    std::map<std::string, Count> byAddress_, byName_;
    std::set<std::pair<std::string, std::string>> trusted_; // address and login that logged in
};

// Lets a line through at most once per interval; the ones held back are counted.
class RateLimit {
public:
    explicit RateLimit(std::chrono::milliseconds interval) : interval_(interval) {}
    // True when this occurrence may be logged; `held` is then how many were held back since.
    bool allow(std::size_t& held, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

private:
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point last_{};
    bool any_ = false;
    std::size_t held_ = 0;
    std::mutex mutex_;
};

} // namespace banca::tds
