/*
 * Keeps every result set of one call in memory and walks it with two indexes: current_ picks the
 * result set and row_ the row inside it. Every read goes through table(), which throws once
 * current_ has passed the last set. Both close() and stepping past the last set with
 * nextRecordset() leave the recordset closed.
 */
#include "connection/gateway_recordset.h"

#include <stdexcept>

namespace zentavo {

Recordset::Recordset(std::vector<odbc::ResultTable> tables) : tables_(std::move(tables)) {}

void Recordset::close() {
    tables_.clear();
    current_ = 0;
    row_ = 0;
}

const odbc::ResultTable& Recordset::table() const {
    if (!isOpen())
        throw std::logic_error("the recordset is closed");
    return tables_[current_];
}

int Recordset::recordCount() const { return int(table().rows.size()); }

// A result set with no rows is at its end at once, so a read loop over it never runs.
bool Recordset::eof() const { return row_ >= table().rows.size(); }

void Recordset::moveNext() {
    if (!eof())
        ++row_;
}

bool Recordset::nextRecordset() {
    if (isOpen())
        ++current_;
    // The row is reset even when no set is left, so a later reopen does not start partway down.
    row_ = 0;
    return isOpen();
}

const QStringList& Recordset::columns() const { return table().columns; }

int Recordset::columnIndex(const QString& name) const {
    const QStringList& names = table().columns;
    // Linear search where the first match wins, so of two columns differing only in case, the
    // later one is never found by name.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool Recordset::hasField(const QString& name) const { return columnIndex(name) >= 0; }

const DbValue& Recordset::field(const QString& name) const {
    const int column = columnIndex(name);
    if (column < 0)
        throw std::out_of_range("no column named " + name.toStdString());
    return field(column);
}

const DbValue& Recordset::field(int column) const {
    if (eof())
        throw std::out_of_range("no current row (end of data)");
    const auto& row = table().rows[row_];
    if (column < 0 || std::size_t(column) >= row.size())
        throw std::out_of_range("no column " + std::to_string(column));
    return row[std::size_t(column)];
}

} // namespace zentavo
