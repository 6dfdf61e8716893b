// In-memory CouchDB-compatible server of the HttpKit tests, on a free port of
// 127.0.0.1 only. Writes {"port": N, "pid": P} to DIR/state.json once it
// listens: node server.js DIR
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
process.chdir(dir);
const app = express();
app.use('/', require('express-pouchdb')(PouchDB.defaults({ adapter: 'memory' }),
  { inMemoryConfig: true, mode: 'minimumForPouchDB', logPath: path.join(dir, 'log.txt') }));
const server = app.listen(0, '127.0.0.1', () => {
  const state = JSON.stringify({ port: server.address().port, pid: process.pid });
  fs.writeFileSync(path.join(dir, 'state.json.tmp'), state);
  fs.renameSync(path.join(dir, 'state.json.tmp'), path.join(dir, 'state.json'));
});
process.on('SIGTERM', () => process.exit(0));
// Never outlives a forgotten test run by long.
setTimeout(() => process.exit(0), 3600 * 1000).unref();
