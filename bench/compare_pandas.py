#!/usr/bin/env python3
"""Runs the table benchmarks' work in pandas on the files the C++ benchmarks left behind and
prints both side by side.

    compare_pandas.py --dir DIR --cpp RESULTS

DIR holds bench_table.csv and bench_table.xlsx (bench_table_csv / bench_table_xlsx --keep);
RESULTS is their output ("csv_read seconds=.. peak_rss_mb=.." lines). Every pandas operation
runs in a fresh interpreter of its own, so that its peak memory is its own (interpreter and
pandas included, as the C++ figures include the program).
"""
import argparse
import os
import re
import resource
import subprocess
import sys
import time


def run_op(op, folder, xlsx_rows):
    import pandas as pd

    csv = os.path.join(folder, "bench_table.csv")
    xlsx = os.path.join(folder, "bench_table.xlsx")
    if op == "csv_read":
        t0, c0 = time.perf_counter(), time.process_time()
        df = pd.read_csv(csv)
        secs, cpu = time.perf_counter() - t0, time.process_time() - c0
    elif op == "csv_write":
        df = pd.read_csv(csv)
        t0, c0 = time.perf_counter(), time.process_time()
        df.to_csv(os.path.join(folder, "pandas_out.csv"), index=False, lineterminator="\r\n")
        secs, cpu = time.perf_counter() - t0, time.process_time() - c0
    elif op == "xlsx_read":
        t0, c0 = time.perf_counter(), time.process_time()
        df = pd.read_excel(xlsx, engine="openpyxl")
        secs, cpu = time.perf_counter() - t0, time.process_time() - c0
    elif op == "xlsx_write":
        # The xlsx table is the first rows of the (same generator's) CSV table.
        df = pd.read_csv(csv, nrows=xlsx_rows)
        t0, c0 = time.perf_counter(), time.process_time()
        df.to_excel(os.path.join(folder, "pandas_out.xlsx"), index=False, engine="openpyxl")
        secs, cpu = time.perf_counter() - t0, time.process_time() - c0
    else:
        raise SystemExit("unknown op " + op)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print(f"{op} seconds={secs:.3f} cpu_seconds={cpu:.3f} peak_rss_mb={peak:.1f} rows={len(df)} "
          f"cols={len(df.columns)}")


def parse(lines):
    out = {}
    for line in lines:
        m = re.match(r"(?:pandas )?(\w+) .*?\bseconds=([\d.]+)", line.strip())
        cpu = re.search(r"\bcpu_seconds=([\d.]+)", line)
        mem = re.search(r"\bpeak_rss_mb=([\d.]+)", line)
        if m and cpu and mem:
            out[m.group(1)] = (float(m.group(2)), float(cpu.group(1)), float(mem.group(1)))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True)
    ap.add_argument("--cpp", help="file with the C++ benchmark lines")
    ap.add_argument("--op", help=argparse.SUPPRESS)
    ap.add_argument("--xlsx-rows", type=int, help=argparse.SUPPRESS)
    ap.add_argument("--ops", default="csv_read,csv_write,xlsx_read,xlsx_write")
    args = ap.parse_args()
    if args.op:
        run_op(args.op, args.dir, args.xlsx_rows)
        return

    cpp_text = open(args.cpp).read() if args.cpp else ""
    cpp = parse(cpp_text.splitlines())
    m = re.search(r"xlsx_write .*rows=(\d+)", cpp_text)
    xlsx_rows = m.group(1) if m else "500000"
    pandas = {}
    for op in args.ops.split(","):
        r = subprocess.run([sys.executable, os.path.abspath(__file__), "--dir", args.dir, "--op", op,
                            "--xlsx-rows", xlsx_rows],
                           capture_output=True, text=True)
        if r.returncode != 0:
            print(f"{op}: pandas failed\n{r.stderr}", file=sys.stderr)
            continue
        print("pandas " + r.stdout.strip(), flush=True)
        pandas.update(parse(r.stdout.splitlines()))

    print()
    # Processor time is the fairer measure on a busy machine; wall time is shown as well.
    print(f"{'operation':<12} {'C++ cpu s':>10} {'pandas cpu s':>13} {'speed-up':>9} "
          f"{'C++ wall s':>11} {'pandas wall s':>14} {'speed-up':>9} "
          f"{'C++ MB':>8} {'pandas MB':>10} {'memory':>7}")
    ratio = lambda a, b: a / b if b > 0 else float("inf")
    for op in args.ops.split(","):
        if op not in cpp or op not in pandas:
            continue
        cw, cc, cm = cpp[op]
        pw, pc, pm = pandas[op]
        print(f"{op:<12} {cc:>10.3f} {pc:>13.3f} {ratio(pc, cc):>8.1f}x "
              f"{cw:>11.3f} {pw:>14.3f} {ratio(pw, cw):>8.1f}x "
              f"{cm:>8.1f} {pm:>10.1f} {ratio(pm, cm):>6.1f}x")


if __name__ == "__main__":
    main()
