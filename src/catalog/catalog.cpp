/*
 * Turns the rows read from the central server into a Catalog. settingsFromRows reads the three
 * settings rows by column name. build splits each list row on ";;" and stores the pieces in tables
 * indexed from 1 or by code. These tables are sized by fixed constants and by the settings, and
 * anything that does not fit throws CatalogOutOfRange. Numbers are read with Val and written back
 * with Str or numberText. The lookup methods return empty or placeholder values for indexes
 * outside the tables.
 */
#include "catalog/catalog.h"

#include "connection/formats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace zentavo {
namespace {

// The value of a settings column, looked up without regard to case.
QVariant column(const QVariantMap& row, const char* name) {
    // An exact key match is tried first. Otherwise a linear case-insensitive scan runs. A missing
    // column gives an invalid QVariant, which reads as 0 or "".
    const QString key = QString::fromLatin1(name);
    const auto exact = row.constFind(key);
    if (exact != row.constEnd()) return exact.value();
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0) return it.value();
    return {};
}

double number(const QVariantMap& row, const char* name) {
    const QVariant v = column(row, name);
    if (v.typeId() == QMetaType::QString) return Val(v.toString());
    return v.toDouble();
}

QString text(const QVariantMap& row, const char* name) { return column(row, name).toString(); }

// A whole number kept as text, the way a number assigned to a text cell reads.
QString numberText(double v) {
    // Whole numbers print without a decimal point, so 1530.0 gives "1530", while 2.5 goes through
    // 'g' with 15 digits and gives "2.5". The 1e15 bound keeps the value inside qint64 and within
    // the 24-character buffer.
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        char text[24];
        const auto end = std::to_chars(text, text + sizeof text, static_cast<qint64>(v)).ptr;
        return QString::fromLatin1(text, end - text);
    }
    return QString::number(v, 'g', 15);
}

using Pieces = QList<QStringView>;

// Piece i of a split row as a text to keep, or "" when the row is shorter.
QString piece(const Pieces& p, int i) { return i < p.size() ? p.at(i).toString() : QString(); }
// The number in piece i (Val), read without copying it.
double pieceVal(const Pieces& p, int i) { return i < p.size() ? Val(p.at(i)) : 0; }

// Codes beyond an int are held at its bounds, where every range check refuses them.
int wholeVal(QStringView s) {
    // The fraction is cut toward zero, so 12.9 gives 12 and -3.7 gives -3. A value of 5e9 is
    // clamped to the int maximum.
    const double whole = std::trunc(Val(s));
    return static_cast<int>(std::clamp(whole, double(std::numeric_limits<int>::min()),
                                       double(std::numeric_limits<int>::max())));
}

QString withoutColon(const QString& s) {
    // remove works in place, so a copy is taken first. For example, "12:30" becomes "1230".
    QString r = s;
    return r.remove(QLatin1Char(':'));
}

} // namespace

namespace {

// The pieces of a row into a list kept from row to row (its storage is reused).
const Pieces& splitInto(QStringView row, Pieces& pieces) {
    // The row is trimmed and then cut at each ";;" pair. For example, "a;;b;;" gives "a", "b" and
    // "", and ";;;" gives "" and ";". An empty row still gives one empty piece. The pieces are
    // views into the row, which must outlive them.
    row = row.trimmed();
    pieces.clear();
    qsizetype from = 0;
    for (qsizetype i = 0; i + 1 < row.size(); ++i)
        if (row[i] == u';' && row[i + 1] == u';') {
            pieces.append(row.mid(from, i - from));
            from = i + 2;
            ++i; // the search goes on after the separator
        }
    pieces.append(row.mid(from));
    return pieces;
}

} // namespace

// The pieces are copied into the returned list, but they still point into the caller's row.
Pieces splitCatalogRow(QStringView row) {
    Pieces pieces;
    return splitInto(row, pieces);
}

CatalogSettings settingsFromRows(const QVariantMap& first, const QVariantMap& second, const QVariantMap& third) {
    CatalogSettings s;
    // A missing column reads as 0 or empty. The casts to the narrower field types cut off any
    // fraction.
    s.WCaja = static_cast<qint16>(number(first, "CAJA"));
    s.WFooter = static_cast<qint16>(number(first, "footer"));
    s.WMargen = static_cast<qint32>(number(first, "margen"));
    s.WPuerto = text(first, "PUERTO").toUpper();
    // The port is uppercased first, so any value containing "win" in any case becomes "WINDOW".
    if (s.WPuerto.contains(QLatin1String("WIN"))) s.WPuerto = QStringLiteral("WINDOW");
    // Only exactly 1 sets cash control. The other flags below are set by any non-zero value.
    s.WControlEfectivo = number(first, "controlefectivo") == 1;
    s.WColor1 = static_cast<qint32>(number(first, "COLOR1"));
    s.WVerCaja = number(first, "VERCAJA") != 0;
    s.WEdoCta = text(first, "EDOCTA");
    s.WListaAgotadas = number(first, "ListaAgotadas") != 0;
    s.WControlTab1 = text(first, "ControlTab1");
    s.WModLotNum = static_cast<qint16>(number(first, "modlot"));
    s.WModLot = s.WModLotNum != 0;
    s.WDiasCaducacion = static_cast<qint16>(number(first, "Dias_Caducacion"));
    s.WComentario = text(first, "Comentario");

    s.WMinutosAnulacion = static_cast<qint16>(number(second, "Minutos_Anulacion"));
    const char* minimos[] = {"Jugada_Minima", "Minima_jumayi", "Minima_bingo",
                             "Minima_mercado", "Minima_Dup", "Minima_bingo"};
    // Slot n reads the column name at position n-1 of the list, and slot 0 stays 0.
    for (int slot = 1; slot <= 6; ++slot)
        s.WMinimos[static_cast<size_t>(slot)] = static_cast<float>(number(second, minimos[slot - 1]));
    // This reads the same column as slot 1, but keeps it as a double rather than a float.
    s.WJugadaMinima = number(second, "Jugada_Minima");
    s.WVersionTaquilla = text(second, "version_taquilla");
    s.WTiempoEspera = static_cast<qint16>(number(second, "TiempoEspera"));
    s.WDosDecimales = number(second, "DOS_DECIMALES") != 0;
    s.WJugadaMaxima = static_cast<qint32>(number(second, "JugadaMaxima"));

    s.WTAni = static_cast<int>(number(third, "TAni"));
    s.WTLot = text(third, "TLOT");
    s.WTProd = text(third, "Tprod");
    s.WTMaxAni = static_cast<int>(number(third, "TMaxANI"));
    s.WTMaxProd = text(third, "TMaxProd");
    s.WMaxLot = static_cast<qint16>(number(third, "maxlot"));
    s.WTGrupAni = static_cast<qint16>(number(third, "TGrupani"));
    return s;
}

Catalog Catalog::build(const CatalogSettings& settings, const CatalogRows& rows) {
    Catalog c;
    c.settings = settings;
    Pieces pieces;
    pieces.reserve(12);

    // Products: rows 1..100.
    if (rows.productos.size() > MaxProductos)
        throw CatalogOutOfRange(QStringLiteral("El servidor envió %1 productos; el máximo es %2.")
                                    .arg(rows.productos.size()).arg(MaxProductos).toStdString());
    // Row 0 is unused, and received rows fill rows 1 upwards. WNombreProducto is indexed directly
    // by code, 0 to 100.
    c.WProductos.assign(MaxProductos + 1, TextRow(5));
    c.WNombreProducto.assign(MaxProductCode + 1, QString());
    for (const QString& row : rows.productos) {
        const Pieces& p = splitInto(row, pieces);
        // splitInto always yields at least one piece, so piece 0 exists. The code is checked
        // before anything is written.
        const int code = wholeVal(p.value(0));
        if (code < 0 || code > MaxProductCode)
            throw CatalogOutOfRange(QStringLiteral("Código de producto %1 fuera de rango (0 a %2).")
                                        .arg(code).arg(MaxProductCode).toStdString());
        // The pre-increment puts the first product in row 1. The size check above keeps the index
        // at 100 or below.
        TextRow& r = c.WProductos[static_cast<size_t>(++c.WNumProductos)];
        // Code, name, then piece 3 before piece 2, then piece 4. The code is normalised through
        // Val and Str.
        r = {Str(pieceVal(p, 0)), piece(p, 1), Str(pieceVal(p, 3)), Str(pieceVal(p, 2)), piece(p, 4)};
        c.WNombreProducto[static_cast<size_t>(code)] = piece(p, 1);
    }

    // Draws: WGridLoterias from row 0 in the order received; WLoterias by draw code.
    const int maxLot = settings.WMaxLot;
    // A negative limit is refused before it is used to size the tables.
    if (maxLot < 0) throw CatalogOutOfRange("El límite de sorteos (maxlot) es negativo.");
    // Codes run from 0 to maxLot, so maxLot + 1 rows fit. For example, maxlot 20 allows 21 draws.
    if (rows.loterias.size() > maxLot + 1)
        throw CatalogOutOfRange(QStringLiteral("El servidor envió %1 sorteos; el máximo es %2.")
                                    .arg(rows.loterias.size()).arg(maxLot + 1).toStdString());
    c.WLoterias.assign(static_cast<size_t>(maxLot) + 1, TextRow(7));
    c.WCierreLoteria.assign(static_cast<size_t>(maxLot) + 1, 0);
    c.WGridLoterias.reserve(static_cast<size_t>(rows.loterias.size()));
    for (const QString& row : rows.loterias) {
        const Pieces& p = splitInto(row, pieces);
        const int code = wholeVal(p.value(0));
        if (code < 0 || code > maxLot)
            throw CatalogOutOfRange(QStringLiteral("Código de sorteo %1 fuera de rango (0 a %2).")
                                        .arg(code).arg(maxLot).toStdString());
        // Each piece read once; a text kept in both tables is shared, not copied.
        const QString closing = withoutColon(piece(p, 2));
        const double turn = pieceVal(p, 1), animalSet = pieceVal(p, 6);
        const QString shortCode = piece(p, 4), name = piece(p, 5), secondName = piece(p, 8);
        // The grid row has 11 columns, and the last two stay empty. Numeric pieces are rewritten
        // in whole-number form by numberText.
        c.WGridLoterias.push_back({numberText(pieceVal(p, 0)), numberText(turn), closing,
                                   numberText(pieceVal(p, 3)), shortCode, name, numberText(animalSet), piece(p, 7),
                                   secondName, QString(), QString()});
        // Column 6 keeps piece 3 as received, while grid column 3 holds it rewritten by
        // numberText.
        c.WLoterias[static_cast<size_t>(code)] = {closing,        Str(turn),  shortCode, name,
                                                  Str(animalSet), secondName, piece(p, 3)};
        // For example, a closing of "12:30" becomes 1230 once the colon is removed. Anything
        // outside the qint16 range stops the load.
        const double closes = Val(closing);
        if (closes < std::numeric_limits<qint16>::min() || closes > std::numeric_limits<qint16>::max())
            throw CatalogOutOfRange(QStringLiteral("Hora de cierre %1 del sorteo %2 fuera de rango.")
                                        .arg(closing).arg(code).toStdString());
        c.WCierreLoteria[static_cast<size_t>(code)] = static_cast<qint16>(closes);
    }
    // The count is the number of rows received, not the highest code.
    c.WNumLoterias = static_cast<int>(rows.loterias.size());

    // Animals: the list (rows 1..WTAni) and the table [set][number].
    if (rows.animales.size() > settings.WTAni)
        throw CatalogOutOfRange(QStringLiteral("El servidor envió %1 animales; el máximo es %2.")
                                    .arg(rows.animales.size()).arg(settings.WTAni).toStdString());
    // Negative bounds are refused before they are used to size the tables.
    if (settings.WTGrupAni < 0 || settings.WTMaxAni < 0)
        throw CatalogOutOfRange("Los límites de animales son negativos.");
    c.WListaAnimales.assign(static_cast<size_t>(settings.WTAni) + 1, TextRow(6));
    c.WAnimales.assign(static_cast<size_t>(settings.WTGrupAni) + 1,
                       std::vector<TextRow>(static_cast<size_t>(settings.WTMaxAni) + 1, TextRow(5)));
    for (const QString& row : rows.animales) {
        const Pieces& p = splitInto(row, pieces);
        const int set = wholeVal(p.value(0));
        const int num = wholeVal(p.value(1));
        if (set < 0 || set > settings.WTGrupAni)
            throw CatalogOutOfRange(QStringLiteral("Grupo de animales %1 fuera de rango (0 a %2).")
                                        .arg(set).arg(settings.WTGrupAni).toStdString());
        if (num < 0 || num > settings.WTMaxAni)
            throw CatalogOutOfRange(QStringLiteral("Número de animal %1 fuera de rango (0 a %2).")
                                        .arg(num).arg(settings.WTMaxAni).toStdString());
        // A list row holds pieces 1, 2 and 3, then the set from piece 0, then two empty columns.
        // Rows are numbered from 1.
        c.WListaAnimales[static_cast<size_t>(++c.WNumAnimales)] = {piece(p, 1), piece(p, 2), piece(p, 3),
                                                                   piece(p, 0), QString(), QString()};
        // If a set and number repeat, the later row overwrites the earlier one in the table, while
        // the list keeps both. Column 4 holds the first five characters of piece 2, trimmed.
        c.WAnimales[static_cast<size_t>(set)][static_cast<size_t>(num)] = {
            piece(p, 1), piece(p, 2), piece(p, 3), QString(), piece(p, 2).left(5).trimmed()};
    }

    // Groups: rows 1..13.
    if (rows.grupos.size() > MaxGrupos)
        throw CatalogOutOfRange(QStringLiteral("El servidor envió %1 grupos; el máximo es %2.")
                                    .arg(rows.grupos.size()).arg(MaxGrupos).toStdString());
    c.WGrupos.assign(MaxGrupos + 1, TextRow(5));
    for (const QString& row : rows.grupos) {
        const Pieces& p = splitInto(row, pieces);
        // Pieces 0 and 1 are rewritten as numbers and piece 2 is skipped. Group rows carry no code
        // check; only their count is limited.
        c.WGrupos[static_cast<size_t>(++c.WNumGrupos)] = {Str(pieceVal(p, 0)), Str(pieceVal(p, 1)),
                                                          piece(p, 3), piece(p, 4), piece(p, 5)};
    }

    c.WGrupoVendedor = rows.grupo;
    // otros[0..7] go to WOtros[1..8], and slot 0 stays empty.
    for (size_t i = 0; i < rows.otros.size(); ++i) c.WOtros[i + 1] = rows.otros[i];
    return c;
}

Catalog::DrawName Catalog::NOMBRE_LOTERIA(const QString& shortCode) const {
    // Draws are searched in the order received, and the first row whose trimmed short code matches
    // wins.
    const QString code = shortCode.trimmed();
    // The loop is bounded by both the count and the grid size.
    for (int i = 0; i < WNumLoterias && i < static_cast<int>(WGridLoterias.size()); ++i) {
        const TextRow& row = WGridLoterias[static_cast<size_t>(i)];
        if (row[4].trimmed() == code) return {row[5], row[0]};
    }
    return {QStringLiteral("**************"), QString()};
}

int Catalog::NUMERO_ANIMAL(int set, const QString& number) {
    // Only the exact texts "0" and "00" are mapped; any other text is read with wholeVal, so "15"
    // gives 15. Sets 1 and 5 give 37 and 38, set 2 gives 73 and 74, set 4 gives 51 and 52, and
    // every other set gives 0.
    const bool zero = number == QLatin1String("0");
    const bool doubleZero = number == QLatin1String("00");
    if (!zero && !doubleZero) return wholeVal(number);
    switch (set) {
    case 1:
    case 5: return zero ? 37 : 38;
    case 2: return zero ? 73 : 74;
    case 4: return zero ? 51 : 52;
    default: return 0;
    }
}

QString Catalog::animalCell(int set, int index, int col) const {
    // Any negative or out-of-range index gives an empty string, so lookups in an unknown set
    // return empty.
    if (set < 0 || index < 0 || col < 0 || static_cast<size_t>(set) >= WAnimales.size()) return {};
    const auto& numbers = WAnimales[static_cast<size_t>(set)];
    if (static_cast<size_t>(index) >= numbers.size()) return {};
    const TextRow& row = numbers[static_cast<size_t>(index)];
    return static_cast<size_t>(col) < row.size() ? row[static_cast<size_t>(col)] : QString();
}

Catalog::AnimalFound Catalog::BUSCA_ANIMAL(int set, const QString& number) const {
    // The number is trimmed before mapping, so " 00" is treated as "00".
    const int index = NUMERO_ANIMAL(set, number.trimmed());
    return {index, animalCell(set, index, 1)};
}

Catalog::AnimalName Catalog::NOMBRE_ANIMAL(int set, int index) const {
    // The code is padded or cut to exactly two characters, so "7" becomes "7 " and "123" becomes
    // "12".
    return {animalCell(set, index, 1), animalCell(set, index, 2).leftJustified(2, QLatin1Char(' '), true)};
}

} // namespace zentavo
