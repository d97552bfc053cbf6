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

// Hides the secret parameters of procedure calls in what a client sent. A procedure is known
// by its identity, as the engine resolves it: the last part of [db.][owner.]name, without
// quotes, brackets or blanks, in any case. Nothing else is changed.
class SecretMasker {
public:
    explicit SecretMasker(std::vector<MaskedParameter> masks);
    struct Masked {
        std::string text;                         // the SQL with each secret value as '***'
        std::vector<std::string> secretVariables; // @names (upper-cased) that carry a secret
    };
    // A batch: the secret arguments of each EXEC of a masked procedure, also inside texts
    // that are themselves SQL (EXEC RulTk02_Query_01 1, 'EXEC ...'). A text that names a
    // masked procedure but cannot be read is not shown at all.
    Masked sql(std::string_view text) const;
    // Whether parameter `position` (1 = first) of the procedure named so is secret.
    bool secret(std::string_view procedure, std::size_t position) const;
    // The same for every parameter at once: the secret positions (1 = first), the name read once.
    std::vector<std::size_t> secretPositions(std::string_view procedure) const;

private:
    Masked sql(std::string_view text, int depth) const;
    bool mentioned(std::string_view text) const;
    std::vector<MaskedParameter> masks_; // procedure identities
};

class StatementLog {
public:
    // An empty path keeps no log. Throws std::runtime_error when the file cannot be opened.
    StatementLog(const std::string& path, std::vector<MaskedParameter> masks);
    void batch(std::uint32_t session, std::string_view sql);
    // `statement`: the SQL text an sp_execute runs, when the call itself does not carry it.
    void rpc(std::uint32_t session, std::string_view procedure, std::span<const Param> params,
             std::string_view statement = {});
    // The same lines' texts, for the diagnostic log.
    std::string batchText(std::string_view sql) const { return masker_.sql(sql).text; }
    std::string rpcText(std::string_view procedure, std::span<const Param> params,
                        std::string_view statement = {}) const;

private:
    void line(std::uint32_t session, std::string_view text);

    SecretMasker masker_;
    std::ofstream file_;
    std::mutex mutex_;
};

// Statement text with every quoted literal replaced by '***'.
std::string maskLiterals(std::string_view sql);

} // namespace banca::tds
