// libFuzzer target for the catalog the login loads: rows as the server sends them (";;"
// between fields) within the bounds the settings give. Input: three bound bytes, then lines
// whose first byte picks the list (products, draws, animals, groups).
// Run long by hand:  build/tests/fuzz/catalog-fuzz -max_total_time=600

#include "catalog/catalog.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    zentavo::CatalogSettings settings;
    settings.WMaxLot = static_cast<qint16>(static_cast<int>(data[0]) - 8);
    settings.WTMaxAni = static_cast<int>(data[1]) - 8;
    settings.WTGrupAni = static_cast<qint16>(static_cast<int>(data[2] % 16) - 2);
    settings.WTAni = static_cast<int>(data[1]);

    zentavo::CatalogRows rows;
    const QByteArray rest(reinterpret_cast<const char*>(data + 3), static_cast<qsizetype>(size - 3));
    for (const QByteArray& line : rest.split('\n')) {
        if (line.isEmpty()) continue;
        const QString row = QString::fromLatin1(line.mid(1));
        switch (static_cast<unsigned char>(line[0]) % 4) {
        case 0: rows.productos << row; break;
        case 1: rows.loterias << row; break;
        case 2: rows.animales << row; break;
        default: rows.grupos << row; break;
        }
    }
    try {
        const zentavo::Catalog catalog = zentavo::Catalog::build(settings, rows);
        (void)catalog;
    } catch (const zentavo::CatalogOutOfRange&) {
    }
    return 0;
}
