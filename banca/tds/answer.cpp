/*
 * Writes an engine Outcome as TDS tokens. Each statement's DONE is held in `pending` until the
 * next item arrives, so only then is it known whether MORE belongs on it. A procedure's statements
 * get DONEINPROC; after them come the error, the return status, the output values and the
 * environment changes, and a DONEPROC closes the call. A batch either ends with its last held DONE
 * or gets a trailing DONE after the error and environment-change tokens. writeFailure takes the
 * same path with an Outcome that holds only the error.
 */
#include "banca/tds/answer.h"

#include <optional>

namespace banca::tds {

namespace {

constexpr std::uint16_t selectCommand = 0xC1;
constexpr std::uint16_t updateCommand = 0xC5;

// One statement's DONE, kept back until it is known whether anything follows it.
struct PendingDone {
    std::uint16_t status;
    std::uint16_t command;
    std::uint64_t rows;
};

} // namespace

void writeAnswer(TokenWriter& w, const Outcome& outcome, const AnswerShape& shape) {
    bool procedure = !shape.procedure.empty();
    MessageOrigin origin{shape.server, shape.procedure};
    // A batch statement's DONE waits: only the last one goes without MORE.
    std::optional<PendingDone> pending;
    auto flush = [&](bool last) {
        if (!pending)
            return;
        // For a batch of two SELECTs, the first DONE is flushed with MORE when the second item
        // arrives, and the second is flushed without MORE at the end.
        std::uint16_t status = pending->status | (last ? 0 : done::more);
        w.done(procedure ? DoneToken::DoneInProc : DoneToken::Done, status, pending->command, pending->rows);
        pending.reset();
    };
    std::optional<SqlError> failure = outcome.error;
    for (const auto& item : outcome.items) {
        flush(false);
        if (auto rs = std::get_if<ResultSet>(&item)) {
            // A result set without columns writes no tokens but still gets a DONE, without the
            // count bit.
            if (rs->columns.empty()) {
                pending = PendingDone{0, selectCommand, 0};
                continue;
            }
            // If writing the set throws SqlError, that error becomes the failure, the set gets no
            // DONE of its own and the remaining items are not written.
            try {
                w.resultSet(*rs);
            } catch (const SqlError& e) {
                failure = e;
                break;
            }
            pending = PendingDone{done::count, selectCommand, rs->rows.size()};
        } else if (auto rc = std::get_if<RowCount>(&item)) {
            pending = PendingDone{done::count, updateCommand, static_cast<std::uint64_t>(rc->count)};
        } else {
            w.info(std::get<InfoMessage>(item), origin);
        }
    }
    std::uint16_t finalStatus = failure ? done::error : 0;
    if (procedure) {
        flush(false);
        if (failure)
            w.error(*failure, origin);
        // A failed call without a return status writes no RETURNSTATUS; a successful call without
        // one reports 0.
        if (outcome.returnStatus || !failure)
            w.returnStatus(outcome.returnStatus.value_or(0));
        for (std::size_t i = 0; i < outcome.outputParams.size(); ++i) {
            // An output value without a listed ordinal falls back to its index in outputParams.
            auto ordinal = i < shape.outputOrdinals.size() ? shape.outputOrdinals[i] : static_cast<std::uint16_t>(i);
            w.returnValue(ordinal, outcome.outputParams[i]);
        }
        if (shape.envChanges)
            shape.envChanges(w);
        w.done(DoneToken::DoneProc, finalStatus | (shape.moreCallsFollow ? done::more : 0), 0, 0);
        return;
    }
    // Nothing follows the last statement, so its own DONE ends the message.
    if (!failure && !shape.envChanges && pending) {
        flush(true);
        return;
    }
    flush(false);
    if (failure)
        w.error(*failure, origin);
    if (shape.envChanges)
        shape.envChanges(w);
    // Otherwise a closing DONE without a count ends the message, and it carries the error bit when
    // the outcome failed.
    w.done(DoneToken::Done, finalStatus, 0, 0);
}

void writeFailure(TokenWriter& w, const SqlError& e, const AnswerShape& shape) {
    Outcome failed;
    failed.error = e;
    writeAnswer(w, failed, shape);
}

} // namespace banca::tds
