#pragma once
// Carga_Tablas: the reference catalog read from the central server through the gateway.
//   Carga_UT    RULET_TAQ_CARGA_TABLAS01_250801 (user, version): three one-row result sets of
//               settings and limits;
//   CargaTablas RULET_TAQ_CARGA_TABLAS02_250801 (user): products, draws, animals, groups, the
//               vendor's group and the eight "other" captions, in that order.
// The rows become the catalog through Catalog::build, which refuses rows its tables cannot hold
// (CatalogOutOfRange, naming what was out of range).

#include "catalog/catalog.h"

#include <QString>

#include <memory>
#include <stdexcept>

namespace zentavo {

class Gateway;

// The server's answer lacks a result set of the load.
struct CatalogLoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

CatalogSettings Carga_UT(Gateway& gateway, const QString& user, const QString& version);
CatalogRows CargaTablas(Gateway& gateway, const QString& user);

std::unique_ptr<Catalog> Carga_Tablas(Gateway& gateway, const QString& user, const QString& version);

} // namespace zentavo
