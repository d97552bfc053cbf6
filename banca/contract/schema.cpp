// Tables of the sales database and of the accounting database. Every text column compares
// as the house's SQL Server does (collation SQLSERVER: case-insensitive, trailing blanks ignored).
#include "banca/contract/contract.h"
#include "banca/contract/sql.h"
#include "banca/engine/store.h"

#include <memory>
#include <regex>

namespace banca::contract {
namespace {

// Sales DDL in SQLite's words, written so that running it again on an existing database only adds
// what is missing. Each table and index is made IF NOT EXISTS, INSERT OR IGNORE leaves the single
// parametros row as it is (its CHECK allows only id 1), and the earlier JUGADAS indexes are
// dropped. postgresDdl rewrites this same text for PostgreSQL, so its spellings matter: a column
// becomes the shared SQL Server text type only when written exactly TEXT COLLATE SQLSERVER. Plain
// TEXT columns such as clave and primer_fallo stay ordinary text there.
constexpr const char* kSalesSchema = R"sql(
PRAGMA journal_mode = WAL;

-- House parameters: one row.
CREATE TABLE IF NOT EXISTS parametros (
    id                INTEGER PRIMARY KEY CHECK (id = 1),
    version_taquilla  TEXT COLLATE SQLSERVER NOT NULL DEFAULT '25.08.03',
    dias_caducacion   INTEGER NOT NULL DEFAULT 3,   -- the house's expiry of prizes, in days
    minutos_anulacion INTEGER NOT NULL DEFAULT 10,
    jugada_minima     REAL NOT NULL DEFAULT 10,
    minima_jumayi     REAL NOT NULL DEFAULT 10,
    minima_bingo      REAL NOT NULL DEFAULT 10,
    minima_mercado    REAL NOT NULL DEFAULT 10,
    minima_dup        REAL NOT NULL DEFAULT 10,
    jugada_maxima     REAL NOT NULL DEFAULT 50000,
    tiempo_espera     INTEGER NOT NULL DEFAULT 60,
    dos_decimales     INTEGER NOT NULL DEFAULT 1,
    swend             INTEGER NOT NULL DEFAULT 0,   -- stop flag of every terminal
    reloj             TEXT COLLATE SQLSERVER NOT NULL DEFAULT '', -- server clock setting
    otr1 TEXT COLLATE SQLSERVER NOT NULL DEFAULT '', otr2 TEXT COLLATE SQLSERVER NOT NULL DEFAULT '',
    otr3 TEXT COLLATE SQLSERVER NOT NULL DEFAULT '', otr4 TEXT COLLATE SQLSERVER NOT NULL DEFAULT '',
    otr5 TEXT COLLATE SQLSERVER NOT NULL DEFAULT '', otr6 TEXT COLLATE SQLSERVER NOT NULL DEFAULT '',
    otr7 TEXT COLLATE SQLSERVER NOT NULL DEFAULT '', otr8 TEXT COLLATE SQLSERVER NOT NULL DEFAULT ''
);
INSERT OR IGNORE INTO parametros (id) VALUES (1);

-- Catalog.
CREATE TABLE IF NOT EXISTS grupos (
    codigo INTEGER PRIMARY KEY,
    valor  INTEGER NOT NULL DEFAULT 0,
    nombre TEXT COLLATE SQLSERVER NOT NULL,
    cierre INTEGER NOT NULL,                       -- HHMM
    tecla  TEXT COLLATE SQLSERVER NOT NULL,
    orden  INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS productos (
    codigo INTEGER PRIMARY KEY,
    nombre TEXT COLLATE SQLSERVER NOT NULL,
    grupo  INTEGER NOT NULL,
    cierre INTEGER NOT NULL,                       -- HHMM
    tecla  TEXT COLLATE SQLSERVER NOT NULL,
    pago   REAL NOT NULL,                          -- prize = amount x pago
    cupo   REAL NOT NULL                           -- room per number, draw and day
);
CREATE TABLE IF NOT EXISTS loterias (
    numl     INTEGER PRIMARY KEY,                  -- draw number
    tur      INTEGER NOT NULL,                     -- shift 1 morning, 2 afternoon, 3 night
    lim      TEXT COLLATE SQLSERVER NOT NULL,      -- closing time HH:MM
    producto INTEGER NOT NULL,
    cod      TEXT COLLATE SQLSERVER NOT NULL UNIQUE, -- short code, what JUGADAS records
    des      TEXT COLLATE SQLSERVER NOT NULL,
    gra      INTEGER NOT NULL,                     -- animal set (3 = triples)
    dias     TEXT COLLATE SQLSERVER NOT NULL DEFAULT '1234567',
    nombre2  TEXT COLLATE SQLSERVER NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS animales (
    grupo  INTEGER NOT NULL,                       -- animal set
    numero INTEGER NOT NULL,                       -- index in the set
    nombre TEXT COLLATE SQLSERVER NOT NULL,
    codigo TEXT COLLATE SQLSERVER NOT NULL,        -- the code the terminal sends
    PRIMARY KEY (grupo, numero)
);
CREATE INDEX IF NOT EXISTS animales_codigo ON animales (grupo, codigo);

-- Vendors (agencies) and their desks.
CREATE TABLE IF NOT EXISTS vendedores (
    codigo_vendedor TEXT COLLATE SQLSERVER PRIMARY KEY,
    nombre          TEXT COLLATE SQLSERVER NOT NULL,
    status          INTEGER NOT NULL DEFAULT 1,    -- 2 suspended, 3 inactive
    grupo           INTEGER NOT NULL DEFAULT 1,
    desactivado     INTEGER NOT NULL DEFAULT 0,
    comision        REAL NOT NULL DEFAULT 10,      -- percent of sales
    participacion   REAL NOT NULL DEFAULT 0,       -- percent of the net result
    vigente         TEXT COLLATE SQLSERVER NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS usuarios_taquilla (
    codigo_usuario   TEXT COLLATE SQLSERVER PRIMARY KEY,
    codigo_vendedor  TEXT COLLATE SQLSERVER NOT NULL,
    caja             INTEGER NOT NULL,
    clave            TEXT NOT NULL,                -- PBKDF2 hash
    new_version      INTEGER NOT NULL DEFAULT 0,
    footer           INTEGER NOT NULL DEFAULT 3,
    margen           INTEGER NOT NULL DEFAULT 1,
    puerto           TEXT COLLATE SQLSERVER NOT NULL DEFAULT 'WINDOW',
    controlefectivo  INTEGER NOT NULL DEFAULT 0,
    color1           INTEGER NOT NULL DEFAULT 16777215,
    vercaja          INTEGER NOT NULL DEFAULT 1,
    edocta           INTEGER NOT NULL DEFAULT 1,
    listaagotadas    INTEGER NOT NULL DEFAULT 0,
    controltab1      INTEGER NOT NULL DEFAULT 0,
    modlot           INTEGER NOT NULL DEFAULT 0,
    dias_caducacion  INTEGER NOT NULL DEFAULT 3,
    comentario       TEXT COLLATE SQLSERVER NOT NULL DEFAULT '',
    version_terminal TEXT COLLATE SQLSERVER NOT NULL DEFAULT '',
    ultimo_ingreso   TEXT COLLATE SQLSERVER NOT NULL DEFAULT '',
    maquina          TEXT COLLATE SQLSERVER NOT NULL DEFAULT '',
    fallos           INTEGER NOT NULL DEFAULT 0,
    primer_fallo     TEXT NOT NULL DEFAULT '',     -- yyyy-mm-dd hh:mm:ss
    bloqueado_hasta  TEXT NOT NULL DEFAULT ''
);
-- Machine binding: serial, user code, a free text (inserted without a column list).
CREATE TABLE IF NOT EXISTS REGISTROS_USUARIOS (
    SERIAL         TEXT COLLATE SQLSERVER NOT NULL,
    CODIGO_USUARIO TEXT COLLATE SQLSERVER NOT NULL,
    OBSERVACION    TEXT COLLATE SQLSERVER NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS numeracion_tickets (
    codigo_vendedor TEXT COLLATE SQLSERVER PRIMARY KEY,
    ultimo          INTEGER NOT NULL
);

-- One row per play of a recorded ticket.
CREATE TABLE IF NOT EXISTS JUGADAS (
    FECHA_JUGADA      TEXT COLLATE SQLSERVER NOT NULL,  -- yyyymmdd
    HORA_JUGADA       TEXT COLLATE SQLSERVER NOT NULL,  -- HHMM
    CODIGO_USUARIO    TEXT COLLATE SQLSERVER NOT NULL,
    CODIGO_VENDEDOR   TEXT COLLATE SQLSERVER NOT NULL,
    NUMERO_TICKET     INTEGER NOT NULL,
    NUMERO_SERIAL     INTEGER NOT NULL,
    CODIGO_LOTERIA    TEXT COLLATE SQLSERVER NOT NULL,  -- the draw's short code
    GRUPO_LOTERIA     INTEGER NOT NULL,                 -- product group
    GRUPOLOT          INTEGER NOT NULL,                 -- product
    GRUPOANIMAL       INTEGER NOT NULL,                 -- animal set
    NUMERO            TEXT COLLATE SQLSERVER NOT NULL,
    SIGNO             TEXT COLLATE SQLSERVER NOT NULL DEFAULT '',
    MONTO_JUGADO      REAL NOT NULL,
    MONTO_PREMIO      REAL NOT NULL DEFAULT 0,
    FECHA_HORA_PAGO   TEXT COLLATE SQLSERVER NOT NULL DEFAULT '', -- payment or cancellation stamp
    STATUS_TICKET     INTEGER NOT NULL DEFAULT 0,
    SECUENCIA_JUGADA  INTEGER NOT NULL,
    rif_cliente       TEXT COLLATE SQLSERVER NOT NULL DEFAULT '',
    CAJA_PAGO         TEXT COLLATE SQLSERVER NOT NULL DEFAULT '', -- paying desk "00"
    USUARIO_OPERACION TEXT COLLATE SQLSERVER NOT NULL DEFAULT '', -- who paid or cancelled
    MAQUINA_OPERACION TEXT COLLATE SQLSERVER NOT NULL DEFAULT '',
    HORA_OPERACION    TEXT COLLATE SQLSERVER NOT NULL DEFAULT '', -- HH:MM:SS
    FECHA_OPERACION   TEXT COLLATE SQLSERVER NOT NULL DEFAULT '', -- yyyymmdd
    PRIMARY KEY (CODIGO_VENDEDOR, NUMERO_TICKET, SECUENCIA_JUGADA)
);
-- Every statement of a sale, payment, cancellation or result finds its rows through a key or
-- one of these, so that it reads the same few rows at the start and at the end of a busy day:
--   a desk's day (reports), and whether a desk's product still has standing plays;
CREATE INDEX IF NOT EXISTS jugadas_producto ON JUGADAS (FECHA_JUGADA, CODIGO_USUARIO, GRUPOLOT, STATUS_TICKET);
--   a draw's plays, and its winners by number;
CREATE INDEX IF NOT EXISTS jugadas_numero ON JUGADAS (FECHA_JUGADA, CODIGO_LOTERIA, NUMERO);
--   a desk's ticket (the date last: a query naming all three prefers this index to a desk's day).
CREATE INDEX IF NOT EXISTS jugadas_ticket_dia ON JUGADAS (CODIGO_USUARIO, NUMERO_TICKET, FECHA_JUGADA);
-- Earlier databases had the shorter forms of these.
DROP INDEX IF EXISTS jugadas_dia;
DROP INDEX IF EXISTS jugadas_sorteo;
DROP INDEX IF EXISTS jugadas_ticket;

-- Room sold per number, draw and day.
CREATE TABLE IF NOT EXISTS cupos (
    FECHA          TEXT COLLATE SQLSERVER NOT NULL,
    CODIGO_LOTERIA TEXT COLLATE SQLSERVER NOT NULL,
    NUMERO         TEXT COLLATE SQLSERVER NOT NULL,
    VENDIDO        REAL NOT NULL,
    PRIMARY KEY (FECHA, CODIGO_LOTERIA, NUMERO)
);

-- Daily totals per desk and product, kept equal to the sums of JUGADAS.
CREATE TABLE IF NOT EXISTS acumULADOS (
    FECHA_ACUMULADO         TEXT COLLATE SQLSERVER NOT NULL,
    CODIGO_VENDEDOR         TEXT COLLATE SQLSERVER NOT NULL,
    CODIGO_USUARIO          TEXT COLLATE SQLSERVER NOT NULL,
    GRUPOLOT                INTEGER NOT NULL,
    MONTO_JUGADO            REAL NOT NULL DEFAULT 0,
    MONTO_COMISION_VENDEDOR REAL NOT NULL DEFAULT 0,
    MONTO_PREMIO            REAL NOT NULL DEFAULT 0,
    PARTICIPACION_BANCA     REAL NOT NULL DEFAULT 0,
    PRIMARY KEY (FECHA_ACUMULADO, CODIGO_USUARIO, GRUPOLOT)
);

CREATE TABLE IF NOT EXISTS ANIMALESGANADORES (
    FECHA      TEXT COLLATE SQLSERVER NOT NULL,
    LOTERIA    TEXT COLLATE SQLSERVER NOT NULL,
    PRODUCTO   TEXT COLLATE SQLSERVER NOT NULL,
    ANIMAL     TEXT COLLATE SQLSERVER NOT NULL,
    NOMANIMAL  TEXT COLLATE SQLSERVER NOT NULL DEFAULT '',
    ANIMALB    TEXT COLLATE SQLSERVER NOT NULL DEFAULT '',
    NOMANIMALB TEXT COLLATE SQLSERVER NOT NULL DEFAULT '',
    ANIMALC    TEXT COLLATE SQLSERVER NOT NULL DEFAULT '',
    NOMANIMALC TEXT COLLATE SQLSERVER NOT NULL DEFAULT '',
    PRIMARY KEY (FECHA, LOTERIA)
);

CREATE TABLE IF NOT EXISTS MENSAJES_BANCA (
    NUMERO_MENSAJE INTEGER PRIMARY KEY,
    FECHA_MENSAJE  TEXT COLLATE SQLSERVER NOT NULL,
    MENSAJE        TEXT COLLATE SQLSERVER NOT NULL
);
CREATE TABLE IF NOT EXISTS MENSAJES_BANCA_CONTROL (
    NUMERO_MENSAJE  INTEGER NOT NULL,
    CODIGO_VENDEDOR TEXT COLLATE SQLSERVER NOT NULL,
    STATUS_MENSAJE  INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (NUMERO_MENSAJE, CODIGO_VENDEDOR)
);
CREATE TABLE IF NOT EXISTS MENSAJES_VENDEDORES (
    NUMERO_MENSAJE  INTEGER PRIMARY KEY,
    CODIGO_VENDEDOR TEXT COLLATE SQLSERVER NOT NULL,
    FECHA_MENSAJE   TEXT COLLATE SQLSERVER NOT NULL,
    MENSAJE         TEXT COLLATE SQLSERVER NOT NULL
);
-- Accounting movements of the agencies.
CREATE TABLE IF NOT EXISTS CONTABILIDAD_in_out (
    FECHA_MOVIMIENTO TEXT COLLATE SQLSERVER NOT NULL,
    CODIGO_VENDEDOR  TEXT COLLATE SQLSERVER NOT NULL,
    ENTRADA REAL NOT NULL DEFAULT 0, Salida REAL NOT NULL DEFAULT 0,
    OTRAS1 REAL NOT NULL DEFAULT 0, OTRAS2 REAL NOT NULL DEFAULT 0, OTRAS3 REAL NOT NULL DEFAULT 0,
    OTRAS4 REAL NOT NULL DEFAULT 0, OTRAS5 REAL NOT NULL DEFAULT 0, OTRAS6 REAL NOT NULL DEFAULT 0,
    OTRAS7 REAL NOT NULL DEFAULT 0, OTRAS8 REAL NOT NULL DEFAULT 0,
    PRIMARY KEY (FECHA_MOVIMIENTO, CODIGO_VENDEDOR)
);
CREATE TABLE IF NOT EXISTS CONTABILIDAD_COMENTARIOS (
    FECHA_COMENTARIO TEXT COLLATE SQLSERVER NOT NULL,
    CODIGO_VENDEDOR  TEXT COLLATE SQLSERVER NOT NULL,
    COMENTARIO       TEXT COLLATE SQLSERVER NOT NULL,
    PRIMARY KEY (FECHA_COMENTARIO, CODIGO_VENDEDOR)
);
CREATE TABLE IF NOT EXISTS CONTABILIDAD_SALDO_VENDEDOR (
    FECHA_SALDO     TEXT COLLATE SQLSERVER NOT NULL,   -- yyyymm
    CODIGO_VENDEDOR TEXT COLLATE SQLSERVER NOT NULL,
    MONTO_SALDO     REAL NOT NULL,
    PRIMARY KEY (FECHA_SALDO, CODIGO_VENDEDOR)
);
)sql";

// Triggers are written in each store's own language.
// A terminal deletes its messages by number: rows of another agency are left alone.
constexpr const char* kSalesTriggersSqlite = R"sql(
CREATE TRIGGER IF NOT EXISTS mensajes_vendedores_propios BEFORE DELETE ON MENSAJES_VENDEDORES
WHEN agencia_sesion() IS NOT NULL AND OLD.CODIGO_VENDEDOR <> agencia_sesion()
BEGIN SELECT RAISE(IGNORE); END;
)sql";
// PostgreSQL form of the SQLite trigger above. A BEFORE row trigger that returns NULL makes
// PostgreSQL skip that row's delete without an error, as RAISE(IGNORE) does, and returning OLD
// lets the delete go on. The function and the trigger are created unqualified, so each sales
// schema gets its own pair, while agencia_sesion is the single one in zentavo. A session with no
// agency set (NULL) may delete any row.
constexpr const char* kSalesTriggersPostgres = R"sql(
CREATE OR REPLACE FUNCTION mensajes_vendedores_propios() RETURNS trigger LANGUAGE plpgsql AS $f$
BEGIN
    IF zentavo.agencia_sesion() IS NOT NULL AND OLD.CODIGO_VENDEDOR <> zentavo.agencia_sesion() THEN
        RETURN NULL;
    END IF;
    RETURN OLD;
END $f$;
CREATE OR REPLACE TRIGGER mensajes_vendedores_propios BEFORE DELETE ON MENSAJES_VENDEDORES
FOR EACH ROW EXECUTE FUNCTION mensajes_vendedores_propios();
)sql";

// The accounting department's own ledger: movements of the house's other businesses, by
// period and day, added to what the sales database says for the same day.
constexpr const char* kAccountingSchema = R"sql(
PRAGMA journal_mode = WAL;
CREATE TABLE IF NOT EXISTS LIBRO_DIARIO (
    PERIODO         TEXT COLLATE SQLSERVER NOT NULL,   -- yyyymm
    CODIGO_VENDEDOR TEXT COLLATE SQLSERVER NOT NULL,
    DIA             INTEGER NOT NULL,
    VENTAS REAL NOT NULL DEFAULT 0, COMISION REAL NOT NULL DEFAULT 0, PREMIOS REAL NOT NULL DEFAULT 0,
    ENTRADAS REAL NOT NULL DEFAULT 0, SALIDAS REAL NOT NULL DEFAULT 0,
    OTRAS1 REAL NOT NULL DEFAULT 0, OTRAS2 REAL NOT NULL DEFAULT 0, OTRAS3 REAL NOT NULL DEFAULT 0,
    OTRAS4 REAL NOT NULL DEFAULT 0, OTRAS5 REAL NOT NULL DEFAULT 0, OTRAS6 REAL NOT NULL DEFAULT 0,
    OTRAS7 REAL NOT NULL DEFAULT 0, OTRAS8 REAL NOT NULL DEFAULT 0,
    COMENTARIOS TEXT COLLATE SQLSERVER NOT NULL DEFAULT '',
    PRIMARY KEY (PERIODO, CODIGO_VENDEDOR, DIA)
);
)sql";

// PostgreSQL: what every database's schema uses, kept in the schema zentavo. Texts compare as
// on SQL Server: an ICU collation without case (accents count), and no trailing blanks kept
// (see keepTextsWithoutTrailingBlanks). agencia_sesion() is the desk's agency the session set.
constexpr const char* kPostgresShared = R"sql(
CREATE SCHEMA IF NOT EXISTS zentavo;
CREATE COLLATION IF NOT EXISTS zentavo.sqlserver (provider = icu, locale = 'und-u-ks-level2', deterministic = false);
DO $d$ BEGIN
    CREATE DOMAIN zentavo.sqltext AS text COLLATE zentavo.sqlserver;
EXCEPTION WHEN duplicate_object THEN NULL;
END $d$;
CREATE OR REPLACE FUNCTION zentavo.agencia_sesion() RETURNS text LANGUAGE sql STABLE AS $f$
    SELECT CASE WHEN s IS NULL OR s = '' THEN NULL WHEN left(s, 1) = '=' THEN substr(s, 2) ELSE '' END
    FROM current_setting('zentavo.agencia', true) AS s
$f$;
)sql";

// PostgreSQL: the scalar functions the terminal's statements call, in each sales schema (%s:
// the schema). Same answers and types as the SQLite functions of functions.cpp; cierre_en
// takes the server clock, which lives in the front end, as its first value.
constexpr const char* kSalesFunctionsPostgres = R"sql(
CREATE OR REPLACE FUNCTION %s.newnumanimal(conjunto_animal bigint, codigo_animal text) RETURNS bigint
LANGUAGE sql STABLE AS $f$
    SELECT CASE WHEN conjunto_animal IS NULL OR codigo_animal IS NULL THEN 0
        ELSE COALESCE((SELECT a.numero FROM %s.animales a WHERE a.grupo = conjunto_animal AND a.codigo = btrim(codigo_animal, ' ')),
            CASE WHEN btrim(codigo_animal, ' ') IN ('0', '00') THEN
                CASE WHEN conjunto_animal IN (1, 5) THEN CASE WHEN btrim(codigo_animal, ' ') = '0' THEN 37 ELSE 38 END
                     WHEN conjunto_animal = 2 THEN CASE WHEN btrim(codigo_animal, ' ') = '0' THEN 73 ELSE 74 END
                     WHEN conjunto_animal = 4 THEN CASE WHEN btrim(codigo_animal, ' ') = '0' THEN 51 ELSE 52 END
                     ELSE 0 END
            ELSE COALESCE(substring(btrim(codigo_animal, ' ') COLLATE "C" FROM '^-?[0-9]{1,9}')::bigint, 0) END)
    END
$f$;
CREATE OR REPLACE FUNCTION %s.funnumlot(codigo_sorteo text) RETURNS bigint LANGUAGE sql STABLE AS $f$
    SELECT COALESCE((SELECT l.numl FROM %s.loterias l WHERE l.cod = btrim(codigo_sorteo, ' ')), 0)
$f$;
CREATE OR REPLACE FUNCTION %s.fundesactivar(codigo_agencia text) RETURNS bigint LANGUAGE sql STABLE AS $f$
    SELECT COALESCE((SELECT v.desactivado FROM %s.vendedores v WHERE v.codigo_vendedor = btrim(codigo_agencia, ' ')), 0)
$f$;
CREATE OR REPLACE FUNCTION %s.len(t text) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$
    SELECT length(rtrim(t, ' '))::bigint
$f$;
CREATE OR REPLACE FUNCTION %s.len(n bigint) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$
    SELECT length(n::text)::bigint
$f$;
CREATE OR REPLACE FUNCTION %s.cierre_en(ahora timestamp, codigo_sorteo text) RETURNS integer LANGUAGE sql STABLE AS $f$
    SELECT CASE WHEN EXISTS (SELECT 1 FROM %s.loterias l JOIN %s.productos p ON p.codigo = l.producto
                             WHERE l.cod = btrim(codigo_sorteo, ' ')
                               AND extract(hour FROM ahora) * 100 + extract(minute FROM ahora)
                                   < CAST(replace(l.lim COLLATE "C", ':', '') AS integer))
                THEN 0 ELSE 1 END
$f$;
)sql";

// PostgreSQL: the bank's messages as a desk reads them (see scopeBankMessages in contract.cpp):
// the table keeps its rows under another name and MENSAJES_BANCA is a view in front of it that
// shows a desk only its own agency's messages, none to a session not fully logged in, and all
// to the house. Writes go through the view to the table.
constexpr const char* kBankMessagesPostgres = R"sql(
DO $d$ BEGIN
    IF EXISTS (SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
               WHERE n.nspname = current_schema() AND c.relname = 'mensajes_banca' AND c.relkind = 'r') THEN
        ALTER TABLE mensajes_banca RENAME TO mensajes_banca_todos;
    END IF;
END $d$;
-- Schemas made before messages were numbered by their tables: the number goes on from the highest.
DO $d$
DECLARE t text;
BEGIN
    FOR t IN SELECT table_name FROM information_schema.columns
             WHERE table_schema = current_schema() AND column_name = 'numero_mensaje' AND is_identity = 'NO'
               AND table_name IN ('mensajes_banca_todos', 'mensajes_vendedores')
    LOOP
        EXECUTE format('ALTER TABLE %I ALTER COLUMN numero_mensaje ADD GENERATED BY DEFAULT AS IDENTITY', t);
        EXECUTE format('SELECT setval(pg_get_serial_sequence(%L, ''numero_mensaje''), '
                       'COALESCE((SELECT max(numero_mensaje) FROM %I), 0) + 1, false)', t, t);
    END LOOP;
END $d$;
CREATE OR REPLACE VIEW MENSAJES_BANCA AS
    SELECT b.NUMERO_MENSAJE, b.FECHA_MENSAJE, b.MENSAJE FROM mensajes_banca_todos b
    WHERE zentavo.agencia_sesion() IS NULL OR EXISTS (SELECT 1 FROM MENSAJES_BANCA_CONTROL c
        WHERE c.NUMERO_MENSAJE = b.NUMERO_MENSAJE AND c.CODIGO_VENDEDOR = zentavo.agencia_sesion());
COMMENT ON COLUMN MENSAJES_BANCA.NUMERO_MENSAJE IS 'NUMERO_MENSAJE';
COMMENT ON COLUMN MENSAJES_BANCA.FECHA_MENSAJE IS 'FECHA_MENSAJE';
COMMENT ON COLUMN MENSAJES_BANCA.MENSAJE IS 'MENSAJE';
)sql";

// Puts the schema name in place of each %s of the function text, so every sales schema gets its
// own functions, each reading that schema's tables. cierre_en answers 0 while the draw is open:
// with ahora at 14:05 it compares 1405 with a lim of '14:30' read as 1430 and finds the draw open.
// At or after closing, or for an unknown code or a draw without its product row, it gives 1. len
// counts characters without trailing blanks, as SQL Server's LEN does.
std::string salesFunctionsPostgres(const std::string& schema) {
    // newnumanimal answers 0 when either value is NULL, and otherwise the number of the animal
    // whose trimmed code matches in that set. Failing that, apart from the codes 0 and 00, it
    // gives the leading integer of the trimmed code, so '12 ' with no row gives 12 and 'x' gives
    // 0.
    std::string text = kSalesFunctionsPostgres;
    // The next search starts after the text just put in, so a schema name that itself holds %s is
    // never replaced again. With schema ventas, "%s.len" becomes "ventas.len" and the search goes
    // on six characters past where %s stood.
    for (auto at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + schema.size()))
        text.replace(at, 2, schema);
    return text;
}

// Makes the zentavo schema, its collation, the sqltext domain and agencia_sesion before any DDL
// that names them, and every step allows a second run. The domain has no IF NOT EXISTS form, so
// its block swallows duplicate_object instead. agencia_sesion reads zentavo.agencia: unset or
// empty gives NULL (the house, which sees all), '=A01' gives A01, and any other value gives empty
// text.
void preparePostgres(store::Connection& db) { db.exec(kPostgresShared); }

// The schema above in PostgreSQL's words: 64-bit integers, double precision, the SQL Server
// text type, INSERT ... ON CONFLICT DO NOTHING; no PRAGMA, no comments.
std::string postgresDdl(std::string_view sqlite) {
    // Strips the -- comments first, because they hold commas, parentheses and apostrophes that
    // recordDeclaredNames would otherwise split on. The stripped copy never outgrows the reserved
    // input size.
    std::string text;
    text.reserve(sqlite.size());
    // True between an opening and a closing apostrophe, so that a -- inside a quoted default is
    // kept as text; an empty literal '' flips it twice and leaves it as it was.
    bool quoted = false;
    for (std::size_t i = 0; i < sqlite.size(); ++i) {
        const char c = sqlite[i];
        if (c == '\'') quoted = !quoted;
        // Only a -- outside quotes starts a comment.
        if (!quoted && c == '-' && i + 1 < sqlite.size() && sqlite[i + 1] == '-') {
            // Jumps to the character before the line break, so the loop's ++i lands on the break
            // and keeps it, leaving statements on separate lines. When the comment runs to the end
            // of the text, find returns npos, i becomes the last index and the loop ends.
            i = std::min(sqlite.find('\n', i), sqlite.size()) - 1;
            continue;
        }
        text += c;
    }
    // Applied in this order, and the order matters. The NUMERO_MENSAJE rule must run before
    // INTEGER becomes bigint, or its pattern would no longer match and the message tables would
    // lose their automatic numbering. Other INTEGER PRIMARY KEY columns become plain bigint keys
    // with no numbering. The INSERT rule captures up to the semicolon, turning INSERT OR IGNORE
    // INTO parametros (id) VALUES (1); into INSERT INTO parametros (id) VALUES (1) ON CONFLICT DO
    // NOTHING;. The regexes are static, so they are compiled once per process.
    static const std::pair<std::regex, const char*> rewrites[] = {
        {std::regex(R"(PRAGMA[^;]*;)"), ""},
        // a message's number is handed out by the table, as SQLite's INTEGER PRIMARY KEY does
        {std::regex(R"(\bNUMERO_MENSAJE INTEGER PRIMARY KEY\b)"),
         "NUMERO_MENSAJE bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"},
        {std::regex(R"(\bTEXT COLLATE SQLSERVER\b)"), "zentavo.sqltext"},
        {std::regex(R"(\bINTEGER\b)"), "bigint"},
        {std::regex(R"(\bREAL\b)"), "double precision"},
        {std::regex(R"(INSERT OR IGNORE (INTO [^;]*);)"), "INSERT $1 ON CONFLICT DO NOTHING;"},
    };
    // regex_replace rewrites every match of a pattern, not only the first.
    for (const auto& [pattern, replacement] : rewrites) text = std::regex_replace(text, pattern, replacement);
    return text;
}

// SQL Server ignores trailing blanks when it compares texts, in keys and groups too; ICU has
// no such rule. Every text of the SQL Server type is stored without them instead (a trigger
// per table, made from the table's columns), and the driver binds text values without them.
constexpr const char* kTrailingBlanksTriggers = R"sql(
DO $d$
DECLARE t record;
BEGIN
    FOR t IN SELECT table_name AS name,
                    string_agg(format('NEW.%I := rtrim(NEW.%I, '' '');', column_name, column_name), ' '
                               ORDER BY ordinal_position) AS body
             FROM information_schema.columns
             WHERE table_schema = current_schema() AND domain_schema = 'zentavo' AND domain_name = 'sqltext'
               AND table_name IN (SELECT table_name FROM information_schema.tables
                                  WHERE table_schema = current_schema() AND table_type = 'BASE TABLE')
             GROUP BY table_name
    LOOP
        EXECUTE format('CREATE OR REPLACE FUNCTION %I() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN %s RETURN NEW; END $f$',
                       t.name || '_sin_blancos', t.body);
        EXECUTE format('CREATE OR REPLACE TRIGGER sin_blancos_finales BEFORE INSERT OR UPDATE ON %I '
                       'FOR EACH ROW EXECUTE FUNCTION %I()', t.name, t.name || '_sin_blancos');
    END LOOP;
END $d$;
)sql";

// Runs the block below against the current schema. For each base table with sqltext columns it
// makes a function <table>_sin_blancos that rtrims those columns in declared order (for cupos,
// NEW.fecha := rtrim(NEW.fecha, ' ') and so on), plus a BEFORE INSERT OR UPDATE trigger
// sin_blancos_finales that calls it. Only spaces are trimmed. Views are left out, so writes
// through MENSAJES_BANCA are trimmed by the trigger of the table behind it. It reads the columns
// present at that moment, so it must run after every table exists and again after a column is
// added.
void keepTextsWithoutTrailingBlanks(store::Connection& db) { db.exec(kTrailingBlanksTriggers); }

// PostgreSQL folds names to lower case; a result column keeps the spelling its table declares
// (FECHA_JUGADA, codigo_vendedor) as on SQLite. The declared name is the column's comment,
// which the driver reads (see store.h).
void recordDeclaredNames(store::Connection& db, std::string_view ddl) {
    // Finds each table of the DDL by its opening line. The text given must be postgresDdl's
    // output, where the comments are gone and table names keep their declared case.
    static const std::regex table(R"(CREATE TABLE IF NOT EXISTS (\w+) \()");
    std::string comments;
    const std::string text(ddl);
    for (std::sregex_iterator it(text.begin(), text.end(), table), end; it != end; ++it) {
        const std::string name = (*it)[1];
        // Starts just past the table's opening parenthesis, at depth 1.
        std::size_t i = static_cast<std::size_t>(it->position(0) + it->length(0));
        int depth = 1;
        std::string item;
        std::vector<std::string> items;
        // Splits the table body at commas of depth 1 only, so the comma inside PRIMARY KEY (grupo,
        // numero) stays within one item. Reaching depth 0 at the closing parenthesis ends the last
        // item and the loop.
        for (; i < text.size() && depth > 0; ++i) {
            const char c = text[i];
            if (c == '(') ++depth;
            if (c == ')') --depth;
            // The closing parenthesis of the table is not kept in the item, while parentheses of
            // depth 2 or more are.
            if ((c == ',' && depth == 1) || depth == 0) {
                items.push_back(item);
                item.clear();
            } else {
                item += c;
            }
        }
        // Each item is one column or one table constraint. CONTABILIDAD_in_out declares several
        // columns on one line, and each still becomes its own item because the split goes by
        // comma, not by line.
        for (const auto& declaration : items) {
            std::smatch word;
            if (!std::regex_search(declaration, word, std::regex(R"(^\s*(\w+))"))) continue;
            const std::string column = word[1];
            // Table constraints start with one of these words and name no column of their own.
            if (column == "PRIMARY" || column == "UNIQUE" || column == "CHECK" || column == "FOREIGN" ||
                column == "CONSTRAINT")
                continue;
            // Unquoted names fold to lower case in PostgreSQL, so acumULADOS.MONTO_JUGADO finds
            // the table acumulados, while the quoted comment 'MONTO_JUGADO' keeps the spelling the
            // driver reports.
            comments += "COMMENT ON COLUMN " + name + "." + column + " IS '" + column + "';\n";
        }
    }
    // All comments of the DDL go in one exec; on a rerun COMMENT ON overwrites them with the same
    // texts.
    db.exec(comments);
}

// Opens the SQLite file at path, wraps the handle in a store connection and lets the given
// function create the schema. The wrapper returned by wrapSqlite lives only until create returns.
// The raw handle belongs to the unique_ptr, which hands it to DbCloser when createWith returns or
// throws.
void createWith(const std::string& path, void (*create)(store::Connection&)) {
    std::unique_ptr<sqlite3, DbCloser> db(openDatabase(path, true));
    create(*store::wrapSqlite(db.get(), ""));
}

} // namespace

// SQLite needs only the DDL and its trigger. On PostgreSQL the steps depend on this order: the
// shared objects come first because the DDL uses zentavo.sqltext. The bank-messages step renames
// the table the DDL made and builds a view that reads MENSAJES_BANCA_CONTROL. The trailing-blank
// triggers come after the rename, so mensajes_banca_todos is covered. The functions come last
// because their bodies name animales, loterias, productos and vendedores.
void createSalesSchema(store::Connection& db) {
    if (db.dialect() == store::Dialect::Sqlite) {
        db.exec(kSalesSchema);
        db.exec(kSalesTriggersSqlite);
        return;
    }
    preparePostgres(db);
    const std::string ddl = postgresDdl(kSalesSchema);
    db.exec(ddl);
    db.exec(kSalesTriggersPostgres);
    // On a fresh schema the DDL has just made MENSAJES_BANCA as a table with an identity number,
    // so the first block renames it and the second finds nothing to change. On a schema whose
    // numbers are not identity columns, numbering goes on from the highest: after message 41 the
    // next insert gets 42, and an empty table starts at 1.
    db.exec(kBankMessagesPostgres);
    keepTextsWithoutTrailingBlanks(db);
    // Given ddl rather than kSalesSchema, since the raw text still holds the comments with their
    // commas and parentheses.
    recordDeclaredNames(db, ddl);
    // postgresSchema names the schema of this database, whose tables the functions read.
    db.exec(salesFunctionsPostgres(store::postgresSchema(db.database())));
}

// The accounting database has only LIBRO_DIARIO, so it gets no triggers, no bank messages and no
// scalar functions. On PostgreSQL it still needs the shared objects first, then trimmed texts and
// its declared column names.
void createAccountingSchema(store::Connection& db) {
    if (db.dialect() == store::Dialect::Sqlite) {
        db.exec(kAccountingSchema);
        return;
    }
    preparePostgres(db);
    const std::string ddl = postgresDdl(kAccountingSchema);
    db.exec(ddl);
    keepTextsWithoutTrailingBlanks(db);
    recordDeclaredNames(db, ddl);
}

// Both entry points create a database at path through createWith, with the matching schema
// function as the step to run.
void createSalesDatabase(const std::string& path) { createWith(path, createSalesSchema); }
void createAccountingDatabase(const std::string& path) { createWith(path, createAccountingSchema); }

} // namespace banca::contract
