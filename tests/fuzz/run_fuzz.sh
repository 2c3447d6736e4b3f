#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time, starting from its committed
# corpus. New inputs go to a directory of the run's own, so the committed
# corpus never grows; a crash or a broken rule leaves its input in the
# artifacts directory, to replay with: <target> <file>.
# Usage: run_fuzz.sh TARGET CORPUS SECONDS ARTIFACTS
set -euo pipefail
target=$1 corpus=$2 seconds=$3 artifacts=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts"
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$work" "$corpus"
