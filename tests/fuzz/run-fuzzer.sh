#!/bin/sh
# Runs one libFuzzer harness for a while: run-fuzzer.sh HARNESS SECONDS KEEP KEPT [SEED...]
#
# The harness reads its seed corpora and KEPT (the inputs earlier long runs found, in the source
# tree), and writes what it finds now to <harness>-corpus beside itself in the build folder. A
# crash, a leak, undefined behaviour, an input slower than 10 s or a run above 4 GB is a
# finding: its input is saved as <harness>-crash-*, -leak-*, -timeout-* or -oom-* beside the
# harness, the end of the log is printed and the run fails. With KEEP 1, the inputs found that
# add coverage to KEPT are merged into it afterwards. The last lines printed, and
# <harness>.summary, give the run's executions, coverage and corpus.
set -u
harness=$1 seconds=$2 keep=$3 kept=$4
shift 4
name=$(basename "$harness")
folder=$(dirname "$harness")
work="$folder/$name-corpus"
log="$folder/$name.log"
summary="$folder/$name.summary"
mkdir -p "$work"
[ "$keep" = 1 ] && mkdir -p "$kept"
set -- "$work" "$@"
[ -d "$kept" ] && set -- "$@" "$kept"

"$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$folder/$name-" "$@" >"$log" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
    tail -n 150 "$log"
    echo "$name: FINDING (exit $status), input saved as $folder/$name-*; log $log" | tee "$summary"
    exit "$status"
fi

last=$(grep -a ' cov: ' "$log" | tail -n 1)
executions=$(grep -a '^stat::number_of_executed_units:' "$log" | tail -n 1 | awk '{print $2}')
found=$(find "$work" -type f | wc -l)
merged=""
if [ "$keep" = 1 ]; then
    before=$(find "$kept" -type f | wc -l)
    if ! "$harness" -merge=1 -timeout=10 -rss_limit_mb=4096 "$kept" "$work" >>"$log" 2>&1; then
        tail -n 50 "$log"
        echo "$name: the merge into $kept failed; log $log" | tee "$summary"
        exit 1
    fi
    after=$(find "$kept" -type f | wc -l)
    merged=", $((after - before)) kept in $kept"
fi
echo "$name: ${seconds}s, $executions executions, no finding; cov: ${last#* cov: }; $found inputs in the build's corpus$merged" |
    tee "$summary"
