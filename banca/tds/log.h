#pragma once
// The server's logs: diagnostics on stderr by verbosity, and the statement log, one line per
// SQL batch or RPC received, in arrival order, with secrets masked.

#include "banca/engine/engine.h"

#include <cstdint>
#include <fstream>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace banca::tds {

class Logger {
public:
    explicit Logger(int verbosity) : verbosity_(verbosity) {}
    bool enabled(int level) const { return level <= verbosity_; }
    void write(int level, std::string_view text);

private:
    int verbosity_;
    std::mutex mutex_;
};

// A procedure parameter whose value never reaches a log (position 1 = first parameter).
struct MaskedParameter {
    std::string procedure;
    int position = 0;
};

class StatementLog {
public:
    // An empty path keeps no log. Throws std::runtime_error when the file cannot be opened.
    StatementLog(const std::string& path, std::vector<MaskedParameter> masks);
    void batch(std::uint32_t session, std::string_view sql);
    // `statement`: the SQL text an sp_execute runs, when the call itself does not carry it.
    void rpc(std::uint32_t session, std::string_view procedure, std::span<const Param> params,
             std::string_view statement = {});

private:
    bool maskedPosition(std::string_view procedure, std::size_t position) const;
    bool mentionsMaskedProcedure(std::string_view sql) const;
    void line(std::uint32_t session, std::string_view text);

    std::vector<MaskedParameter> masks_;
    std::ofstream file_;
    std::mutex mutex_;
};

// Statement text with every quoted literal replaced by '***'.
std::string maskLiterals(std::string_view sql);

} // namespace banca::tds
