// Scalar functions the terminal's statements call (the engine strips their "dbo." prefix).
#include "banca/contract/procedures.h"

#include <sqlite3.h>

namespace banca::contract {
namespace {

std::string argText(sqlite3_value* v) {
    const auto* p = sqlite3_value_text(v);
    return p ? reinterpret_cast<const char*>(p) : "";
}

template <class F> void guarded(sqlite3_context* c, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        sqlite3_result_error(c, e.what(), -1);
    }
}

// NewNumAnimal(set, code): the catalog index of the animal with that code in that set.
void newNumAnimal(sqlite3_context* c, int, sqlite3_value** v) {
    guarded(c, [&] {
        if (sqlite3_value_type(v[0]) == SQLITE_NULL || sqlite3_value_type(v[1]) == SQLITE_NULL) {
            sqlite3_result_int(c, 0);
            return;
        }
        const int set = sqlite3_value_int(v[0]);
        const std::string code = trim(argText(v[1]));
        sqlite3* db = sqlite3_context_db_handle(c);
        const auto index = scalarInt(db, -1, "SELECT numero FROM animales WHERE grupo = ? AND codigo = ?", set, code);
        sqlite3_result_int64(c, index >= 0 ? index : animalIndex(set, code));
    });
}

// FUNNUMLOT(short code): the draw's number.
void funNumLot(sqlite3_context* c, int, sqlite3_value** v) {
    guarded(c, [&] {
        sqlite3_result_int64(c, scalarInt(sqlite3_context_db_handle(c), 0, "SELECT numl FROM loterias WHERE cod = ?",
                                          trim(argText(v[0]))));
    });
}

// CIERRE(short code): 1 once the draw has closed at the server clock, 0 while open.
void cierre(sqlite3_context* c, int, sqlite3_value** v) {
    guarded(c, [&] {
        const auto* clock = static_cast<Clock*>(sqlite3_user_data(c));
        const auto connection = store::wrapSqlite(sqlite3_context_db_handle(c), {});
        const auto draw = drawByCode(*connection, trim(argText(v[0])));
        sqlite3_result_int(c, !draw || drawClosed(*draw, clock->now()) ? 1 : 0);
    });
}

// FunDesactivar(agency): 1 for a vendor the house deactivated.
void funDesactivar(sqlite3_context* c, int, sqlite3_value** v) {
    guarded(c, [&] {
        sqlite3_result_int64(c, scalarInt(sqlite3_context_db_handle(c), 0,
                                          "SELECT desactivado FROM vendedores WHERE codigo_vendedor = ?",
                                          trim(argText(v[0]))));
    });
}

} // namespace

void addScalarFunctions(Registry& registry, Clock& clock) {
    registry.addConnectionSetup([&clock](sqlite3* db, const std::string&) {
        sqlite3_create_function(db, "NewNumAnimal", 2, SQLITE_UTF8, nullptr, newNumAnimal, nullptr, nullptr);
        sqlite3_create_function(db, "FUNNUMLOT", 1, SQLITE_UTF8, nullptr, funNumLot, nullptr, nullptr);
        sqlite3_create_function(db, "CIERRE", 1, SQLITE_UTF8, &clock, cierre, nullptr, nullptr);
        sqlite3_create_function(db, "FunDesactivar", 1, SQLITE_UTF8, nullptr, funDesactivar, nullptr, nullptr);
    });
}

} // namespace banca::contract
