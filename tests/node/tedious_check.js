// Node's tedious against the server: log in, run a batch, call a procedure, survive a
// cancelled request. Usage: node tedious_check.js <port> [clear|tls|refused]. Exit code 0 when
// all went well. tls: encrypt (the server's certificate is self-signed, so it is trusted as it
// is); refused: a client without encryption must be turned away by a server that requires it.
'use strict';
const { Connection, Request, TYPES } = require('tedious');

const port = Number(process.argv[2]);
const mode = process.argv[3] || 'clear';

function connect() {
  return new Promise((resolve, reject) => {
    const connection = new Connection({
      server: '127.0.0.1',
      authentication: { type: 'default', options: { userName: 'taquilla', password: 'clave' } },
      options: { port, database: 'BANCA', encrypt: mode === 'tls', trustServerCertificate: mode === 'tls',
                 tdsVersion: '7_4', requestTimeout: 1000, connectTimeout: 5000,
                 rowCollectionOnRequestCompletion: true },
    });
    connection.on('connect', (err) => (err ? reject(err) : resolve(connection)));
    connection.connect();
  });
}

// Runs a request; resolves with its result sets as arrays of {column: value}.
function run(connection, makeRequest) {
  return new Promise((resolve, reject) => {
    const sets = [];
    let current = null;
    const request = makeRequest((err) => (err ? reject(err) : resolve(sets)));
    request.on('columnMetadata', () => { current = []; sets.push(current); });
    request.on('row', (columns) => {
      const row = {};
      for (const c of columns) row[c.metadata.colName] = c.value;
      current.push(row);
    });
    if (request.isProcedure) connection.callProcedure(request); else connection.execSql(request);
  });
}

function expectEqual(actual, expected, what) {
  const a = JSON.stringify(actual), e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: got ${a}, expected ${e}`);
}

async function main() {
  if (mode === 'refused') {
    let refusal = null;
    try {
      (await connect()).close();
    } catch (err) {
      refusal = err.code;
    }
    expectEqual(refusal, 'EENCRYPT', 'clear connection to a server that requires encryption');
    console.log('tedious: refused as expected');
    return;
  }
  const connection = await connect();
  const batch = await run(connection, (done) => new Request("select 1 as uno; select 'dos' as dos, 2.5 as real", done));
  expectEqual(batch, [[{ uno: 1 }], [{ dos: 'dos', real: 2.5 }]], 'batch');

  const proc = await run(connection, (done) => {
    const r = new Request('ECO', done);
    r.isProcedure = true;
    r.addParameter('chico', TYPES.SmallInt, -7);
    r.addParameter('entero', TYPES.Int, 123456);
    r.addParameter('real', TYPES.Float, 2.25);
    r.addParameter('texto', TYPES.NVarChar, 'Año ñandú €');
    return r;
  });
  expectEqual(proc[0], [{ chico: -7, entero: 123456, real: 2.25, texto: 'Año ñandú €' }], 'procedure');

  const params = await run(connection, (done) => {
    const r = new Request('select @a + 1 as siguiente, @b as texto', done);
    r.addParameter('a', TYPES.Int, 41);
    r.addParameter('b', TYPES.NVarChar, "it's");
    return r;
  });
  expectEqual(params, [[{ siguiente: 42, texto: "it's" }]], 'sp_executesql');

  // The request times out after 1 s: tedious sends ATTENTION and needs both acknowledgements.
  let timedOut = null;
  try {
    await run(connection, (done) => { const r = new Request('LENTO', done); r.isProcedure = true; return r; });
  } catch (err) {
    timedOut = err.code;
  }
  expectEqual(timedOut, 'ETIMEOUT', 'cancelled request');
  const after = await run(connection, (done) => new Request('select 3 as tres', done));
  expectEqual(after, [[{ tres: 3 }]], 'after the cancel');

  connection.close();
  console.log(`tedious (${mode}): all checks passed`);
}

main().catch((err) => {
  console.error('tedious check failed:', err && err.message ? err.message : err);
  process.exit(1);
});
