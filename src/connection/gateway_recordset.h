#pragma once
// The shared client-side recordset: every row of every result set of one call, in memory.
// Fields are read by column name without regard to letter case; rows are walked with
// eof()/moveNext() and result sets with nextRecordset().
//
//   gateway.callProcedure("RUL_PING_TIEMPO", {});
//   Recordset& rs = gateway.rs();
//   while (!rs.eof()) { total += rs.field("monto").toDouble(); rs.moveNext(); }
//   gateway.CIERRA_RS();

#include "connection/gateway_value.h"
#include "connection/odbc.h"

#include <vector>

namespace zentavo {

class Recordset {
public:
    Recordset() = default;
    // Opens on the result sets of one call, positioned on the first row of the first set.
    // A call without result sets leaves the recordset closed.
    explicit Recordset(std::vector<odbc::ResultTable> tables);

    bool isOpen() const { return current_ < tables_.size(); }
    void close();

    // The current result set. Reading a closed recordset throws std::logic_error.
    int recordCount() const;
    bool eof() const;
    void moveNext();
    // Moves to the next result set, on its first row; false (and closed) when there is none.
    bool nextRecordset();

    const QStringList& columns() const;
    bool hasField(const QString& name) const;
    // The value of a column of the current row. An unknown name or a read at the end of the
    // data throws std::out_of_range, as a wrong column name is a fault of the caller.
    const DbValue& field(const QString& name) const;
    const DbValue& field(int column) const;
    // The position of a column of the current result set (names compared without case), or -1.
    int columnIndex(const QString& name) const;

private:
    const odbc::ResultTable& table() const;

    std::vector<odbc::ResultTable> tables_;
    std::size_t current_ = 0;
    std::size_t row_ = 0;
};

} // namespace zentavo
