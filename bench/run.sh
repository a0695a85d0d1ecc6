#!/usr/bin/env bash
# Table benchmarks: the C++ CSV and .xlsx readers and writers against pandas 1.5 (+ openpyxl)
# doing the same work on the same files, and the CSV reader and writer against polars (the
# nodejs-polars package) when npm is there. Prints times and peak memory side by side.
#
#   bench/run.sh [BUILD_DIR] [DIR]
#   ROWS_CSV (default 1000000) and ROWS_XLSX (default 500000) set the table sizes.
#   POLARS_DIR (default ${XDG_CACHE_HOME:-~/.cache}/kelva-bench/polars) is where nodejs-polars
#   is installed, once, at the exact version below.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
dir=${2:-$(mktemp -d)}
rows_csv=${ROWS_CSV:-1000000}
rows_xlsx=${ROWS_XLSX:-500000}
python=${PYTHON:-/usr/bin/python3}
polars_version=0.25.2
polars_dir=${POLARS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kelva-bench/polars}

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

# polars, when npm is there: installed once into $polars_dir, pinned exactly (a package.json of
# exact versions, npm install -E), its Linux x86-64 build named as well.
installed_polars() {
    node -e 'process.stdout.write(require(process.argv[1]).version)' \
        "$polars_dir/node_modules/nodejs-polars/package.json" 2>/dev/null || true
}
if ! command -v npm >/dev/null 2>&1 || ! command -v node >/dev/null 2>&1; then
    echo "== polars: skipped (npm is not installed) =="
    exit 0
fi
if [ "$(installed_polars)" != "$polars_version" ]; then
    echo "== installing nodejs-polars $polars_version into $polars_dir =="
    mkdir -p "$polars_dir"
    printf '%s\n' '{' '  "name": "kelva-bench-polars",' '  "private": true,' \
        '  "dependencies": {' \
        "    \"nodejs-polars\": \"$polars_version\"," \
        "    \"nodejs-polars-linux-x64-gnu\": \"$polars_version\"" \
        '  }' '}' >"$polars_dir/package.json"
    if ! (cd "$polars_dir" && npm install -E --no-audit --no-fund \
        "nodejs-polars@$polars_version" "nodejs-polars-linux-x64-gnu@$polars_version"); then
        echo "== polars: skipped (npm install failed) =="
        exit 0
    fi
fi
echo "== polars $(installed_polars) (nodejs-polars, node $(node --version)) =="
echo "cores $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg)"
node "$here/compare_polars.mjs" --dir "$dir" --cpp "$out" --modules "$polars_dir/node_modules"
