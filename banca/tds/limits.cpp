/*
 * Throttles failed logins by keeping a failure Count per client address and per lower-cased login
 * name, in two maps guarded by one mutex. failed() prunes both maps and then bumps both counts,
 * locked() reports the longer of the two remaining locks, and succeeded() drops an expired address
 * count and remembers the address and name pair, so name locks stop applying to that pair.
 * RateLimit lets one call through per interval and counts the calls it refuses.
 */
#include "banca/tds/limits.h"

#include <algorithm>
#include <cctype>

namespace banca::tds {

namespace {

constexpr std::size_t keptEntries = 4096; // beyond this, entries whose window is over are dropped

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Rounds up, so 1.2 s left reports 2 s and a lock never reads zero before it has ended.
std::chrono::seconds remaining(LoginThrottle::Clock::time_point until, LoginThrottle::Clock::time_point now) {
    if (until <= now)
        return std::chrono::seconds(0);
    return std::chrono::ceil<std::chrono::seconds>(until - now);
}

} // namespace

std::chrono::seconds LoginThrottle::locked(const std::string& address, const std::string& login,
                                           Clock::time_point now) {
    std::lock_guard lock(mutex_);
    std::chrono::seconds left(0);
    if (auto a = byAddress_.find(address); a != byAddress_.end())
        left = remaining(a->second.lockedUntil, now);
    const std::string name = lower(login);
    // A name lock is ignored for an address that has already logged in under that name, so
    // failures elsewhere against the name do not lock that client out.
    if (auto n = byName_.find(name); n != byName_.end() && !trusted_.contains({address, name}))
        left = std::max(left, remaining(n->second.lockedUntil, now));
    return left;
}

void LoginThrottle::count(Count& c, int attempts, const Rules& rules, Clock::time_point now) {
    // A new window starts on the first failure or once the last window is over: with a 15-minute
    // window, failures at minute 0 and minute 16 leave the count at 1, not 2.
    if (c.failures == 0 || now - c.first > rules.window) {
        c.failures = 0;
        c.first = now;
    }
    // Reaching the limit locks and restarts the count: with addressAttempts 5, the fifth failure
    // inside the window locks for the whole lockout.
    if (++c.failures >= attempts) {
        c.lockedUntil = now + rules.lockout;
        c.failures = 0;
    }
}

void LoginThrottle::prune(std::map<std::string, Count>& counts, Clock::time_point now) {
    // Maps below 4096 entries are not pruned, so they may keep expired entries.
    if (counts.size() < keptEntries)
        return;
    std::erase_if(counts, [&](const auto& entry) {
        return entry.second.lockedUntil <= now && now - entry.second.first > rules_.window;
    });
    // Failing from very many addresses: counts that lock nothing yet go first, then everything,
    // so memory stays bounded (the other of the two counts, by address or by name, goes on).
    if (counts.size() >= 16 * keptEntries)
        std::erase_if(counts, [&](const auto& entry) { return entry.second.lockedUntil <= now; });
    if (counts.size() >= 16 * keptEntries)
        counts.clear();
}

void LoginThrottle::failed(const std::string& address, const std::string& login, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    prune(byAddress_, now);
    prune(byName_, now);
    // A limit of zero or less turns that count off.
    if (rules_.addressAttempts > 0)
        count(byAddress_[address], rules_.addressAttempts, rules_, now);
    if (rules_.nameAttempts > 0)
        count(byName_[lower(login)], rules_.nameAttempts, rules_, now);
}

void LoginThrottle::succeeded(const std::string& address, const std::string& login) {
    std::lock_guard lock(mutex_);
    if (auto a = byAddress_.find(address); a != byAddress_.end() && a->second.lockedUntil <= Clock::now())
        byAddress_.erase(a);
    // When the set is full it is emptied all at once, so name locks apply again to the pairs it
    // held.
    if (trusted_.size() >= keptEntries)
        trusted_.clear();
    trusted_.insert({address, lower(login)});
}

bool RateLimit::allow(std::size_t& held, std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(mutex_);
    // The first call always passes; `held` then reports the refusals since the last allowed call
    // (three refused, then one allowed, gives held = 3).
    if (any_ && now - last_ < interval_) {
        ++held_;
        return false;
    }
    any_ = true;
    last_ = now;
    held = held_;
    held_ = 0;
    return true;
}

} // namespace banca::tds
