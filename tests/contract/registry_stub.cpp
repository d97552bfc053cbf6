// The procedure registry, until the engine's own implementation is on this branch.
#include "banca/engine/engine.h"

#include <algorithm>
#include <cctype>

namespace banca {
namespace {
std::string upperName(std::string_view s) {
    std::string r(s);
    // Upper-cases byte by byte; the cast to unsigned char keeps bytes above 127 valid for toupper.
    for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}
} // namespace

void Registry::addProcedure(std::string name, Procedure p, std::string database) {
    // A two-level map, with the upper-cased name first and then the upper-cased database; adding
    // the same pair again replaces the entry.
    procs_[upperName(name)][upperName(database)] = std::move(p);
}

const Procedure* Registry::findProcedure(std::string_view name, std::string_view database) const {
    const auto it = procs_.find(upperName(name));
    if (it == procs_.end()) return nullptr;
    // Tries the exact database first, then the entry stored under an empty database name.
    for (const auto& db : {upperName(database), std::string()}) {
        const auto p = it->second.find(db);
        if (p != it->second.end()) return &p->second;
    }
    return nullptr;
}

void Registry::addConnectionSetup(ConnectionSetup s) { setups_.push_back(std::move(s)); }

} // namespace banca
