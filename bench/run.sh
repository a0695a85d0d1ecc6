#!/usr/bin/env bash
# Table benchmarks: the C++ CSV and .xlsx readers and writers against pandas 1.5 (+ openpyxl)
# doing the same work on the same files. Prints times and peak memory side by side.
#
#   bench/run.sh [BUILD_DIR] [DIR]
#   ROWS_CSV (default 1000000) and ROWS_XLSX (default 500000) set the table sizes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
dir=${2:-$(mktemp -d)}
rows_csv=${ROWS_CSV:-1000000}
rows_xlsx=${ROWS_XLSX:-500000}
python=${PYTHON:-/usr/bin/python3}

mkdir -p "$dir"
# Figures taken on a busy machine show it.
echo "cores $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg)"
out="$dir/cpp_results.txt"
: >"$out"
echo "== C++ (tables of $rows_csv rows for CSV, $rows_xlsx rows for .xlsx, 10 columns) =="
"$build/bin/bench_table_csv" --rows "$rows_csv" --dir "$dir" --keep | tee -a "$out"
"$build/bin/bench_table_xlsx" --rows "$rows_xlsx" --dir "$dir" --keep | tee -a "$out"
echo "== pandas $("$python" -c 'import pandas; print(pandas.__version__)') =="
"$python" "$here/compare_pandas.py" --dir "$dir" --cpp "$out"
