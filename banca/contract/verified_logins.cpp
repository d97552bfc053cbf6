/*
 * Keeps, per user, a keyed HMAC of the user and password, the stored hash they were checked
 * against, and an expiry, all in one map guarded by a mutex. remember records an entry after a
 * full verification. recall compares a fresh digest against the entry and drops entries that have
 * expired or whose stored hash has changed. forget removes a user outright.
 */
#include "banca/contract/verified_logins.h"

#include "banca/contract/password.h"

#include <openssl/crypto.h>

namespace banca::contract {

VerifiedLogins::VerifiedLogins(std::chrono::seconds lifetime, std::size_t capacity, Now now)
    : lifetime_(lifetime), capacity_(capacity), now_(now ? std::move(now) : Now(&std::chrono::steady_clock::now)) {
    const auto key = secureRandomBytes(32);
    key_.assign(key.begin(), key.end());
}

std::string VerifiedLogins::digest(std::string_view user, std::string_view password) const {
    // Length-prefixed, so that no other user/password pair gives the same text.
    std::string text = std::to_string(user.size()) + ":";
    text += user;
    text += password;
    const auto mac = hmacSha256(key_, text);
    // The text contains the password, so it is wiped as soon as the HMAC has been taken.
    OPENSSL_cleanse(text.data(), text.size());
    return {mac.begin(), mac.end()};
}

bool VerifiedLogins::recall(std::string_view user, std::string_view password, std::string_view storedHash) {
    if (lifetime_.count() <= 0) return false;
    // The digest is computed before the lock is taken, keeping the HMAC work out of the locked
    // section.
    const std::string d = digest(user, password);
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(user);
    if (found == entries_.end()) return false;
    const Entry& e = found->second;
    if (now_() >= e.expires || e.storedHash != storedHash) {
        // Only an expired entry or one for a different stored hash is erased. A mismatched
        // password returns false and leaves the entry in place.
        entries_.erase(found);
        return false;
    }
    // CRYPTO_memcmp takes the same time wherever the two digests differ.
    return e.digest.size() == d.size() && CRYPTO_memcmp(e.digest.data(), d.data(), d.size()) == 0;
}

void VerifiedLogins::remember(std::string_view user, std::string_view password, std::string_view storedHash) {
    if (lifetime_.count() <= 0 || capacity_ == 0) return;
    Entry entry{digest(user, password), std::string(storedHash), now_() + lifetime_};
    const std::lock_guard lock(mutex_);
    if (entries_.size() >= capacity_ && !entries_.contains(user)) {
        dropExpired(now_());
        // When the map is full and the user is new, expired entries go first; if it is still full,
        // the first entry in key order, the alphabetically smallest user, is evicted.
        if (entries_.size() >= capacity_) entries_.erase(entries_.begin());
    }
    // An existing user's entry is replaced, which also restarts its lifetime.
    entries_.insert_or_assign(std::string(user), std::move(entry));
}

void VerifiedLogins::forget(std::string_view user) {
    const std::lock_guard lock(mutex_);
    if (const auto found = entries_.find(user); found != entries_.end()) entries_.erase(found);
}

std::size_t VerifiedLogins::size() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

void VerifiedLogins::dropExpired(TimePoint now) {
    std::erase_if(entries_, [now](const auto& item) { return now >= item.second.expires; });
}

} // namespace banca::contract
