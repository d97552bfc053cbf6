#pragma once
// Pasting operator values into statement texts safely. Statements are built by concatenation,
// values between single quotes as typed; a quote inside a value is doubled so that the value
// stays a value. Numbers are checked as numbers before they reach a statement.

#include <QString>

#include <optional>

namespace zentavo {

// The text with every single quote doubled, for pasting between single quotes.
QString SqlText(const QString& value);

// A whole number typed by the operator, within [min, max]; empty when the text is anything
// else (blanks around it are allowed, signs and separators are not).
std::optional<qint64> WholeNumber(const QString& text, qint64 min, qint64 max);

} // namespace zentavo
