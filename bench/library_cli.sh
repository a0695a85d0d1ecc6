#!/usr/bin/env bash
# The library builders run as a user runs them (kelva-cli, process start to workbook written)
# beside the time `cat` needs to read the same record files, warm cache. Best wall time of 3
# runs, with the processor time (user + system) and peak resident memory of that run.
#
#   bench/library_cli.sh KELVA_CLI DIR [N...]
#   DIR/text<N> and DIR/xml<N> are made by bench/library_records.py when missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=$1
dir=$2
shift 2
sizes=("${@:-2000 20000}")
echo "cores $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg)"
best() {  # best wall s of 3 runs of "$@", with that run's CPU s and max RSS MB
    local b="" m="" c=""
    for _ in 1 2 3; do
        /usr/bin/time -f "%e %M %U %S" -o "$dir/time.txt" "$@" >/dev/null 2>"$dir/err.txt"
        read -r w k u s <"$dir/time.txt"
        if [[ -z $b ]] || awk "BEGIN{exit !($w < $b)}"; then
            b=$w
            m=$((k / 1024))
            c=$(awk "BEGIN{print $u + $s}")
        fi
    done
    echo "wall $b s, cpu $c s, $m MB"
}
for n in ${sizes[@]}; do
    for kind in text xml; do
        folder=$dir/$kind$n
        [[ -d $folder ]] || python3 "$here/library_records.py" "$kind" "$n" "$folder"
        find "$folder" -type f | LC_ALL=C sort >"$dir/$kind$n.list"
        cat_time=$(best sh -c "cd '$folder' && find . -type f -print0 | xargs -0 cat")
        sub=library-from-$kind
        build=$(best "$cli" "$sub" --out-dir "$dir" --name "$kind$n" --list "$dir/$kind$n.list")
        echo "$kind $n records: cat $cat_time; $sub $build"
    done
done
