#!/usr/bin/env bash
# Each folder of the toolkit includes only from its own layer and those beneath it.
cd "$(dirname "$0")/.."
rank() { case $1 in text) echo 0;; platform) echo 1;; kernel) echo 2;; channel) echo 3;; program) echo 4;; *) echo 9;; esac; }
bad=0
while IFS= read -r line; do
  file=${line%%:*}; inc=${line#*\"toolkit/}; inc=${inc%%/*}
  layer=${file#toolkit/}; layer=${layer%%/*}
  if [ "$(rank "$inc")" -gt "$(rank "$layer")" ]; then echo "$line"; bad=1; fi
done < <(git grep -n '#include "toolkit/' -- toolkit)
exit $bad
