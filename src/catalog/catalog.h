#pragma once
// The reference catalog: the terminal's settings and betting limits and the lists of product
// groups, products, draws and animals, loaded once after login and read by every window.
//
// The load is split in two: the parsing rules here take plain rows (one text per list row,
// one name -> value map per settings row) and need no database; catalog_load.* reads those
// rows from the central server through the gateway.

#include <QString>
#include <QVariantMap>
#include <QStringList>

#include <array>
#include <stdexcept>
#include <vector>

namespace zentavo {

// Settings and limits of the terminal.
struct CatalogSettings {
    qint16 WCaja = 0;
    qint16 WFooter = 0;
    qint32 WMargen = 0;
    QString WPuerto;
    bool WControlEfectivo = false;
    qint32 WColor1 = 0;
    bool WVerCaja = false;
    QString WEdoCta;
    bool WListaAgotadas = false;
    QString WControlTab1;
    bool WModLot = false;
    qint16 WModLotNum = 0;
    qint16 WDiasCaducacion = 0;
    QString WComentario;

    qint16 WMinutosAnulacion = 0;
    std::array<float, 7> WMinimos{}; // slots 1 to 6
    double WJugadaMinima = 0;
    QString WVersionTaquilla;
    qint16 WTiempoEspera = 0;
    bool WDosDecimales = false;
    qint32 WJugadaMaxima = 0;

    int WTAni = 0;
    QString WTLot, WTProd, WTMaxProd;
    int WTMaxAni = 0;
    qint16 WMaxLot = 0;
    qint16 WTGrupAni = 0;
};

// The three settings rows, as read by column name (names are matched without regard to case).
CatalogSettings settingsFromRows(const QVariantMap& first, const QVariantMap& second, const QVariantMap& third);

// The catalog rows as the server sends them: one ";;"-separated text per row.
struct CatalogRows {
    QStringList productos;
    QStringList loterias;
    QStringList animales;
    QStringList grupos;
    qint16 grupo = 0;                 // the vendor's group
    std::array<QString, 8> otros;     // "otr1" .. "otr8"
};

// A row the fixed tables cannot hold: the load stops with this message.
struct CatalogOutOfRange : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using TextRow = std::vector<QString>;

struct Catalog {
    static constexpr int MaxProductos = 100;
    static constexpr int MaxProductCode = 100;
    static constexpr int MaxGrupos = 13;

    CatalogSettings settings;

    // Products, rows 1..WNumProductos (row 0 unused): code, name, closing HHMM, group, key.
    std::vector<TextRow> WProductos;
    int WNumProductos = 0;
    std::vector<QString> WNombreProducto; // by product code 0..100

    // Draws in the order received, rows 0..WNumLoterias-1, columns 0..10.
    std::vector<TextRow> WGridLoterias;
    int WNumLoterias = 0;
    // By draw code 0..WMaxLot: closing HHMM, shift, short code, ticket name, animal set,
    // second name, product code.
    std::vector<TextRow> WLoterias;
    std::vector<qint16> WCierreLoteria;

    // Animals: the list as received (rows 1..WNumAnimales), and by [set][number][column].
    std::vector<TextRow> WListaAnimales;
    int WNumAnimales = 0;
    std::vector<std::vector<TextRow>> WAnimales;

    // Groups, rows 1..WNumGrupos: code, second value, name, closing HHMM, key.
    std::vector<TextRow> WGrupos;
    int WNumGrupos = 0;

    qint16 WGrupoVendedor = 0;
    std::array<QString, 9> WOtros; // 1..8

    // Fills the lists from the rows within the bounds the settings give; throws
    // CatalogOutOfRange naming what does not fit.
    static Catalog build(const CatalogSettings& settings, const CatalogRows& rows);

    struct DrawName {
        QString name;      // "**************" when no draw has the code
        QString drawCode;  // column 0 of the row found, empty otherwise
    };
    DrawName NOMBRE_LOTERIA(const QString& shortCode) const;

    // The animal's index in its set; "0" and "00" are mapped by set.
    static int NUMERO_ANIMAL(int set, const QString& number);

    struct AnimalFound {
        int index = 0;
        QString name;
    };
    AnimalFound BUSCA_ANIMAL(int set, const QString& number) const;

    struct AnimalName {
        QString name;
        QString code; // two characters
    };
    AnimalName NOMBRE_ANIMAL(int set, int index) const;

    // The text in a cell of WAnimales, or "" outside the table.
    QString animalCell(int set, int index, int column) const;
};

// Splits a catalog row: trimmed, then cut on ";;" (views into the row).
QList<QStringView> splitCatalogRow(QStringView row);

} // namespace zentavo
