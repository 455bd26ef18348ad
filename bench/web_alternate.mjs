#!/usr/bin/env node
// Two or more builds of the WebAssembly module against each other, in one
// process and in turn call by call, so that the machine's load falls on
// each alike: the processor time of writing a script into the module and
// colouring it (kv_script, kv_colour), best and median of N calls each.
//
//   node bench/web_alternate.mjs SCRIPT N A.wasm B.wasm [...]
//
// The builds must have the interface of web/wasm/kelvara_wasm.cpp as it
// stands. The first calls of each also grow its memory and run before its
// code is optimised: N of 8 or more gives the best figures a meaning.
import { readFileSync } from 'node:fs';

const [script, count, ...files] = process.argv.slice(2);
if (!script || !(Number(count) > 0) || files.length < 2) {
  process.stderr.write('usage: node bench/web_alternate.mjs SCRIPT N A.wasm B.wasm [...]\n');
  process.exit(1);
}
const bytes = readFileSync(script);
const builds = files.map((file) => {
  const instance = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(file)), {
    wasi_snapshot_preview1: new Proxy({}, { get: () => () => 8 }),
  });
  instance.exports._initialize();
  return { file, x: instance.exports, ms: [] };
});

function colour(x) {
  const before = process.cpuUsage();
  const p = x.kv_script(bytes.length); // before the memory is looked at: it may grow
  new Uint8Array(x.memory.buffer, p, bytes.length).set(bytes);
  x.kv_colour();
  const used = process.cpuUsage(before);
  x.kv_script_free();
  return (used.user + used.system) / 1e3;
}

// Each round in the other order, so that no build always goes first.
for (let round = 0; round < Number(count); round++)
  for (const b of round % 2 ? [...builds].reverse() : builds) b.ms.push(colour(b.x));
console.log(`${script}: ${(bytes.length / 1e6).toFixed(1)} MB, ${count} calls each, processor time`);
for (const b of builds) {
  const s = [...b.ms].sort((p, q) => p - q);
  console.log(`${b.file}: best ${s[0].toFixed(1)} ms, median ${s[s.length >> 1].toFixed(1)} ms`);
}
