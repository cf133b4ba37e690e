#!/bin/sh
# Draws the demo board's colour bulletin as a bulletin reader's terminal shows it, with Debian's
# ansilove (apt-get install ansilove), and checks that the picture holds every line of it.
# Usage: docs/render-picture.sh [BIN_DIR [PNG]]
#   BIN_DIR  where callstat is (default build/bin; /usr/bin for the installed one)
#   PNG      the picture to write (default docs/colour-bulletin.png)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/bin}
bin=$(cd "$bin" && pwd)
png=${2:-$here/colour-bulletin.png}

if ! command -v ansilove >/dev/null 2>&1; then
  echo "render-picture.sh: ansilove is not installed (apt-get install ansilove)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The demo runs as on the day of its last calls, so the chart shows three days of calls.
sh "$here/../examples/demo/run-demo.sh" "$bin" "$work/demo" </dev/null >"$work/run.out" || {
  echo "render-picture.sh: callstat failed on the demo board:" >&2
  cat "$work/run.out" >&2
  exit 1
}
# Line 7 of the board's configuration names the colour copy.
colour=$work/demo/$(sed -n 7p "$work/demo/callstat.cfg" | tr -d '\r')
if [ ! -s "$colour" ]; then
  echo "render-picture.sh: the demo run wrote no colour copy ($colour)" >&2
  exit 1
fi
ansilove -q -t ans -o "$png" "$colour"

# ansilove draws 8 x 16 pixels a character: 80 columns, and one row of the picture per line of
# the colour copy (PNG header: width and height as big-endian numbers at bytes 16 and 20).
lines=$(tr -cd '\n' <"$colour" | wc -c)
signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
width=$(od -An -tu1 -j16 -N4 "$png" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
height=$(od -An -tu1 -j20 -N4 "$png" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
if [ "$signature" != 89504e470d0a1a0a ] || [ "$width" -ne 640 ] || [ "$height" -ne $((lines * 16)) ]; then
  echo "render-picture.sh: $png is not an 80-column picture of $lines lines" \
    "(signature $signature, $width x $height pixels)" >&2
  exit 1
fi
echo "render-picture.sh: $png, $width x $height pixels, $lines lines"
