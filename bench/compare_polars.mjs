#!/usr/bin/env node
// Runs the CSV benchmark's work in polars (nodejs-polars) on the file bench_table_csv left
// behind and prints both side by side.
//
//   node compare_polars.mjs --dir DIR --modules NODE_MODULES [--cpp RESULTS]
//
// DIR holds bench_table.csv (bench_table_csv --keep); NODE_MODULES is the node_modules folder
// that nodejs-polars was installed into (bench/run.sh installs it); RESULTS is the C++
// benchmark's output ("csv_read seconds=.. cpu_seconds=.. peak_rss_mb=.." lines). Every polars
// operation runs in a node process of its own, so that its peak memory is its own (node and
// polars included, as the C++ figures include the program). The file must read with the column
// types our reader gives it (integers, floats with empty cells as nulls, texts); a run whose
// types differ is an error.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

// The generated table's columns (bench_common.hpp) and the kinds our reader infers for them.
const EXPECTED_TYPES = {
  "ID": "Int64",
  "Metabolite ID": "String",
  "m/z": "Float64",
  "RT": "Float64",
  "Height": "Float64",
  "Ratio": "Float64",
  "Formula": "String",
  "Level": "String",
  "Count": "Int64",
  "Scan": "Int64",
};
const OPS = ["csv_read", "csv_write"];

function usage() {
  console.error("usage: compare_polars.mjs --dir DIR --modules NODE_MODULES [--cpp RESULTS]");
  process.exit(2);
}

function parseArgs(argv) {
  const args = {};
  for (let i = 0; i < argv.length; i += 2) {
    if (!argv[i].startsWith("--") || i + 1 >= argv.length) usage();
    args[argv[i].slice(2)] = argv[i + 1];
  }
  if (!args.dir || !args.modules) usage();
  return args;
}

function loadPolars(modules) {
  const require = createRequire(path.join(path.resolve(modules), "kelva-bench.js"));
  return require("nodejs-polars");
}

function typeName(dtype) {
  return String(dtype).replace(/^DataType\((.*)\)$/, "$1");
}

// The file read with polars' defaults (column types inferred from the first rows), checked
// against the types our reader gives the columns.
function readChecked(pl, csv) {
  const df = pl.readCSV(csv);
  const got = Object.fromEntries(df.columns.map((c, i) => [c, typeName(df.dtypes[i])]));
  if (JSON.stringify(got) !== JSON.stringify(EXPECTED_TYPES))
    throw new Error(`polars read other column types: ${JSON.stringify(got)}`);
  return df;
}

// One operation, timed; prints its line as the C++ benchmark does.
function runOp(op, args) {
  const pl = loadPolars(args.modules);
  const csv = path.join(args.dir, "bench_table.csv");
  let df;
  let t0, c0;
  const start = () => {
    t0 = process.hrtime.bigint();
    c0 = process.cpuUsage();
  };
  const stop = () => {
    const secs = Number(process.hrtime.bigint() - t0) / 1e9;
    const c = process.cpuUsage(c0);  // user + system time of all the process's threads
    return [secs, (c.user + c.system) / 1e6];
  };
  let secs, cpu;
  if (op === "csv_read") {
    start();
    df = readChecked(pl, csv);
    [secs, cpu] = stop();
  } else if (op === "csv_write") {
    df = readChecked(pl, csv);
    const out = path.join(args.dir, "polars_out.csv");
    start();
    df.writeCSV(out, { lineTerminator: "\r\n" });
    [secs, cpu] = stop();
  } else {
    throw new Error(`unknown op ${op}`);
  }
  const peak = process.resourceUsage().maxRSS / 1024;  // kilobytes
  const nulls = df.getColumn("Ratio").nullCount();
  console.log(`${op} seconds=${secs.toFixed(3)} cpu_seconds=${cpu.toFixed(3)} ` +
              `peak_rss_mb=${peak.toFixed(1)} rows=${df.height} cols=${df.width} ` +
              `ratio_nulls=${nulls}`);
}

function parseResults(text) {
  const out = {};
  for (const line of text.split("\n")) {
    const m = line.trim().match(/^(?:polars )?(\w+) .*?\bseconds=([\d.]+)/);
    const cpu = line.match(/\bcpu_seconds=([\d.]+)/);
    const mem = line.match(/\bpeak_rss_mb=([\d.]+)/);
    if (m && cpu && mem) out[m[1]] = [Number(m[2]), Number(cpu[1]), Number(mem[1])];
  }
  return out;
}

function main() {
  const args = parseArgs(process.argv.slice(2));
  if (args.op) {
    runOp(args.op, args);
    return;
  }
  const cpp = args.cpp ? parseResults(fs.readFileSync(args.cpp, "utf8")) : {};
  const polars = {};
  let failed = false;
  for (const op of OPS) {
    const r = spawnSync(process.execPath,
                        [fileURLToPath(import.meta.url), "--op", op, "--dir", args.dir,
                         "--modules", args.modules],
                        { encoding: "utf8" });
    if (r.status !== 0) {
      console.error(`${op}: polars failed\n${r.stderr}`);
      failed = true;
      continue;
    }
    console.log("polars " + r.stdout.trim());
    Object.assign(polars, parseResults(r.stdout));
  }

  console.log();
  // Processor time is the fairer measure on a busy machine; wall time is shown as well.
  const pad = (s, n) => String(s).padStart(n);
  const ratio = (a, b) => (b > 0 ? a / b : Infinity);
  console.log(`${"operation".padEnd(12)} ${pad("C++ cpu s", 10)} ${pad("polars cpu s", 13)} ` +
              `${pad("ratio", 9)} ${pad("C++ wall s", 11)} ${pad("polars wall s", 14)} ` +
              `${pad("ratio", 9)} ${pad("C++ MB", 8)} ${pad("polars MB", 10)} ${pad("memory", 7)}`);
  for (const op of OPS) {
    if (!(op in cpp) || !(op in polars)) continue;
    const [cw, cc, cm] = cpp[op];
    const [pw, pc, pm] = polars[op];
    console.log(`${op.padEnd(12)} ${pad(cc.toFixed(3), 10)} ${pad(pc.toFixed(3), 13)} ` +
                `${pad(ratio(pc, cc).toFixed(2), 8)}x ${pad(cw.toFixed(3), 11)} ` +
                `${pad(pw.toFixed(3), 14)} ${pad(ratio(pw, cw).toFixed(2), 8)}x ` +
                `${pad(cm.toFixed(1), 8)} ${pad(pm.toFixed(1), 10)} ` +
                `${pad(ratio(pm, cm).toFixed(2), 6)}x`);
  }
  console.log("(ratio: polars / C++; above 1 means ours is faster or smaller)");
  if (failed) process.exit(1);
}

main();
