#pragma once
// Values as SQL text: literals for statements and the statement log, and the binding of
// sp_executesql-style parameters (@P1, @name) into a statement as literals.

#include "banca/engine/engine.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace banca::tds {

std::string formatDouble(double d);          // shortest text that reads back the same
std::string formatDateTime(const DateTime& t); // 2025-08-01 13:05:00.000

// NULL, 42, 2.5, 'it''s', '2025-08-01 13:05:00.000'. Throws SqlError for infinities and NaN.
std::string sqlLiteral(const Value& v);

// "@P1 SMALLINT,@P2 VARCHAR(100)" -> {"@P1", "@P2"}.
std::vector<std::string> declaredNames(std::string_view declaration);

// Replaces each declared parameter in `sql` by its value as a literal. Values bind by their
// own name when the client sent one, otherwise by position. Text inside quotes, brackets
// and comments is left alone, and so are @@ names. Throws SqlError for a parameter without
// a value or a value without a parameter.
std::string bindParameters(std::string_view sql, std::string_view declaration, std::span<const Param> values);

} // namespace banca::tds
