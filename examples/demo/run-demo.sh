#!/bin/sh
# Runs callstat on a copy of the demo board, its call log moved so that its last day is today.
# Usage: run-demo.sh [BIN_DIR [WORK_DIR]]; defaults build/bin and build/demo.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../build/bin}
work=${2:-$here/../../build/demo}
rm -rf "$work"
mkdir -p "$work"
cp "$here/callstat.cfg" "$here/users.dat" "$here/master.usr" "$work/"
# The log's days are 14, 19, 20 and 21 December 1993; the 21st becomes today.
script="$work/.dates.sed"
: >"$script"
for day in 14 19 20 21; do
  old=$(LC_ALL=C date -d "1993-12-$day" '+%a %d %b %Y')
  new=$(LC_ALL=C date -d "$((21 - day)) days ago" '+%a %d %b %Y')
  echo "s/$old/$new/" >>"$script"
done
sed -f "$script" "$here/calls.log" >"$work/calls.log"
rm "$script"
cd "$work"
exec "$bin/callstat"
