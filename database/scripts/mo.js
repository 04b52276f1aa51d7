'use strict';
// Reads a GNU gettext .mo catalogue into a Map from message id to translation.
const fs = require('fs');

function readMo(file) {
  const buf = fs.readFileSync(file);
  const magic = buf.readUInt32LE(0);
  let rd;
  if (magic === 0x950412de) rd = (o) => buf.readUInt32LE(o);
  else if (magic === 0xde120495) rd = (o) => buf.readUInt32BE(o);
  else throw new Error(file + ': not a .mo file');
  const n = rd(8);
  const origTab = rd(12);
  const transTab = rd(16);
  const map = new Map();
  for (let i = 0; i < n; i++) {
    const olen = rd(origTab + 8 * i);
    const ooff = rd(origTab + 8 * i + 4);
    const tlen = rd(transTab + 8 * i);
    const toff = rd(transTab + 8 * i + 4);
    const id = buf.toString('utf8', ooff, ooff + olen);
    if (!id || id.includes('\u0004')) continue; // header entry, contexts
    const str = buf.toString('utf8', toff, toff + tlen).split('\0')[0];
    if (str) map.set(id.split('\0')[0], str);
  }
  return map;
}

module.exports = { readMo };
