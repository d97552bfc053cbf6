#pragma once
// A short-lived, in-memory record of desk logins whose password was verified, so that a desk
// logging in again with the same password (every reconnection replays its login) does not
// cost another 100 000-iteration PBKDF2. Stored password hashes stay as strong as they are.
//
// The record never holds a password: per user it keeps an HMAC-SHA256 of user and password
// under a key drawn at random when the record is made (it never leaves the process), the
// stored hash the password was verified against, and when the entry expires. An entry serves
// only while all three still match, so a password changed by any process (the house's
// `password` command) is verified in full again. The login forgets a user's entry on a wrong
// password, while the user is locked out, and while the user's vendor is suspended.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace banca::contract {

class VerifiedLogins {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Now = std::function<TimePoint()>;

    // lifetime 0 keeps nothing. At most `capacity` users are kept (expired entries go first).
    explicit VerifiedLogins(std::chrono::seconds lifetime, std::size_t capacity = 20000, Now now = {});

    // True when user logged in with this password, verified against this stored hash, within
    // the lifetime.
    bool recall(std::string_view user, std::string_view password, std::string_view storedHash);
    void remember(std::string_view user, std::string_view password, std::string_view storedHash);
    void forget(std::string_view user);
    std::size_t size() const;

private:
    struct Entry {
        std::string digest;
        std::string storedHash;
        TimePoint expires;
    };
    std::string digest(std::string_view user, std::string_view password) const;
    void dropExpired(TimePoint now);

    std::chrono::seconds lifetime_;
    std::size_t capacity_;
    Now now_;
    std::string key_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> entries_;
};

} // namespace banca::contract
