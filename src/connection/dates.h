#pragma once
// Date texts: statements compare dates as yyyymmdd, windows show dd/mm/yyyy.
// Both conversions work on character positions only and check nothing; a short text gives
// a short result.

#include <QString>

namespace zentavo {

// "05/03/2026" -> "20260305": characters 7-10, 4-5 and 1-2.
QString FECHA_AMD(const QString& ddmmyyyy);

// "20260305" -> "05/03/2026": characters 7-8, "/", 5-6, "/", 1-4.
QString FECHA_DMA(const QString& yyyymmdd);

// The non-blank characters of the trimmed text, cut or filled to 11 characters, right-aligned
// in an 11-character field: "1 234" gives seven blanks and "1234".
QString ALINEA_11(const QString& text);

} // namespace zentavo
