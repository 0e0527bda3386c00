#!/usr/bin/env bash
# Runs one share of a QtTest program's rows: of the functions and data rows
# the program lists (-datatags), every SHARDS-th one from the SHARD-th on.
# ctest runs the shares of a long program side by side; together they are
# every row, new ones included.
#   run_shard.sh PROGRAM SHARDS SHARD
set -euo pipefail
program=$1 shards=$2 shard=$3
listed=$("$program" -datatags)
picked=()
i=0
# "Class function" or "Class function row tag"
while read -r _ function tag; do
  [ -n "$function" ] || continue
  if [ $((i % shards)) -eq "$shard" ]; then
    picked+=("$function${tag:+:$tag}")
  fi
  i=$((i + 1))
done <<<"$listed"
[ "$i" -gt 0 ] || { echo "$program lists no test functions" >&2; exit 1; }
[ "${#picked[@]}" -gt 0 ] || { echo "shard $shard of $shards of $program has no rows" >&2; exit 1; }
exec "$program" "${picked[@]}"
