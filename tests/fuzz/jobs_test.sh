#!/bin/sh
# A fuzz target run with -jobs keeps the logs of its jobs (fuzz-N.log) in the folder it was
# started from, and leaves nothing in the temporary folder.
# Usage: jobs_test.sh FUZZER SEEDS PLACE
set -eu
fuzzer=$1
seeds=$2
place=$3
rm -rf "$place"
mkdir -p "$place/run" "$place/tmp" "$place/corpus"
cd "$place/run"
TMPDIR="$place/tmp" "$fuzzer" -jobs=2 -workers=2 -runs=500 "$place/corpus" "$seeds" \
  >/dev/null 2>&1
for job in 0 1; do
  if ! grep -q "Done 500 runs" "fuzz-$job.log" 2>/dev/null; then
    echo "the log of job $job is not in $place/run"
    exit 1
  fi
done
left=$(ls -A "$place/tmp")
if [ -n "$left" ]; then
  echo "left in the temporary folder: $left"
  exit 1
fi
echo "job logs kept, nothing left in the temporary folder"
