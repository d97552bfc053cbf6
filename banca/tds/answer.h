#pragma once
// An engine Outcome written as the tokens clients expect: for a batch, one DONE per
// statement (MORE on all but the last); for a procedure, DONEINPROC per statement, then
// RETURNSTATUS, RETURNVALUEs and DONEPROC.

#include "banca/engine/engine.h"
#include "banca/tds/tokens.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace banca::tds {

struct AnswerShape {
    std::string_view server;         // reported in ERROR and INFO tokens
    std::string_view procedure;      // empty: a SQL batch
    std::span<const std::uint16_t> outputOrdinals; // RPC parameter position of each output parameter
    bool moreCallsFollow = false;    // another RPC of the same message comes next
    // Environment changes (database, transaction) written after the statements' tokens.
    std::function<void(TokenWriter&)> envChanges;
};

void writeAnswer(TokenWriter& w, const Outcome& outcome, const AnswerShape& shape);

// The answer to a request that failed before running.
void writeFailure(TokenWriter& w, const SqlError& e, const AnswerShape& shape);

} // namespace banca::tds
