// In-memory CouchDB-compatible server of the HttpKit tests, on a free port of
// 127.0.0.1 only. Writes {"port": N, "pid": P} to DIR/state.json once it
// listens: node server.js DIR [MODE]. MODE is express-pouchdb's
// "minimumForPouchDB" (the default) or "fullCouchDB", which adds the security
// object, "_replicator" and "_active_tasks".
'use strict';
const fs = require('fs');
const path = require('path');
const express = require('express');
const PouchDB = require('pouchdb-core')
  .plugin(require('pouchdb-adapter-memory'))
  .plugin(require('pouchdb-adapter-http'))
  .plugin(require('pouchdb-mapreduce'))
  .plugin(require('pouchdb-replication'));

const dir = process.argv[2];
const mode = process.argv[3] || 'minimumForPouchDB';
process.chdir(dir);
const app = express();
// CouchDB answers a document GET with its revision as a strong ETag (the
// stand-in's framework would send a weak hash of the body instead), and
// writes "_id" and "_rev" first.
app.use((req, res, next) => {
  const parts = req.path.split('/').filter(Boolean);
  const special = parts.length < 2 || parts[0].startsWith('_') ||
    (parts[1].startsWith('_') && parts[1] !== '_design' && parts[1] !== '_local');
  if (req.method !== 'GET' || special) return next();
  const send = res.send;
  res.send = function (body) {
    if (res.statusCode === 200 && (Buffer.isBuffer(body) || typeof body === 'string')) {
      try {
        const doc = JSON.parse(body.toString());
        if (doc && typeof doc._rev === 'string') {
          res.setHeader('ETag', '"' + doc._rev + '"');
          const { _id, _rev, ...rest } = doc;
          arguments[0] = Buffer.from(JSON.stringify({ _id, _rev, ...rest }));
        }
      } catch (e) { /* not a document */ }
    }
    return send.apply(this, arguments);
  };
  next();
});
// CouchDB answers a PUT that deletes a document (a body with "_deleted"
// true) with 200, as a DELETE; the stand-in's framework says 201.
app.use((req, res, next) => {
  if (req.method !== 'PUT') return next();
  const send = res.send;
  res.send = function () {
    if (res.statusCode === 201 && req.body && req.body._deleted === true) res.status(200);
    return send.apply(this, arguments);
  };
  next();
});
app.use('/', require('express-pouchdb')(PouchDB.defaults({ adapter: 'memory' }),
  { inMemoryConfig: true, mode, logPath: path.join(dir, 'log.txt') }));
const server = app.listen(0, '127.0.0.1', () => {
  const state = JSON.stringify({ port: server.address().port, pid: process.pid });
  fs.writeFileSync(path.join(dir, 'state.json.tmp'), state);
  fs.renameSync(path.join(dir, 'state.json.tmp'), path.join(dir, 'state.json'));
});
process.on('SIGTERM', () => process.exit(0));
// The replicator of the full mode rejects a promise when the document of a
// running replication is deleted; CouchDB goes on, and so does the stand-in.
process.on('unhandledRejection', (reason) => console.error('unhandled rejection', reason && reason.message));
// Never outlives a forgotten test run by long.
setTimeout(() => process.exit(0), 3600 * 1000).unref();
