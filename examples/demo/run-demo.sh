#!/bin/sh
# Runs callstat on a copy of the demo board, as on the day of its last calls (21 December 1993).
# The copy goes to a directory of its own, which this script makes and marks; it never writes
# beside itself, and it replaces only a directory that it made before.
set -eu
me=run-demo.sh
marker=.callstat-demo
here=$(cd "$(dirname "$0")" && pwd -P)

usage() {
  cat <<EOF
Usage: $me [BIN_DIR [WORK_DIR]]
Runs callstat from BIN_DIR on a copy of the demo board in WORK_DIR, as on 21 December 1993.
  BIN_DIR   the directory that holds callstat (default: build/bin of the source tree)
  WORK_DIR  a new directory for the copy, or one this script made before (default:
            build/demo of the source tree; required for an installed copy of the demo)
EOF
}

wrong() {
  echo "$me: $1" >&2
  echo "Try '$me --help'." >&2
  exit 2
}

case ${1:-} in
  --help) usage; exit 0 ;;
  -*) wrong "unknown option '$1'" ;;
esac
[ $# -le 2 ] || wrong "too many arguments"

# Run from the source tree, the defaults lie in its build directory.
tree=$(cd "$here/../.." && pwd)
in_tree=no
[ -f "$tree/CMakeLists.txt" ] && [ -f "$tree/callstat/main.cpp" ] && in_tree=yes
if [ $# -ge 1 ] && [ -n "$1" ]; then
  bin=$1
elif [ "$in_tree" = yes ]; then
  bin=$tree/build/bin
else
  wrong "no BIN_DIR given (the directory that holds callstat, e.g. /usr/bin)"
fi
if [ $# -ge 2 ] && [ -n "$2" ]; then
  work=$2
elif [ "$in_tree" = yes ]; then
  work=$tree/build/demo
else
  wrong "no WORK_DIR given (a new directory for the copy of the board, e.g. /tmp/demo)"
fi
[ -x "$bin/callstat" ] || { echo "$me: $bin/callstat: no such program" >&2; exit 1; }

# The path with its existing part resolved (links included) and the rest as written.
resolved() {
  path=$1
  rest=
  while [ ! -d "$path" ]; do
    rest=/$(basename "$path")$rest
    path=$(dirname "$path")
  done
  echo "$(cd "$path" && pwd -P)$rest"
}
case $(resolved "$work")/ in
  "$here"/*) echo "$me: $work: lies in the demo's own directory; name one elsewhere" >&2; exit 1 ;;
esac
if [ -e "$work" ] || [ -L "$work" ]; then
  if [ -L "$work" ] || [ ! -d "$work" ] || [ ! -f "$work/$marker" ]; then
    echo "$me: $work: exists and was not made by $me; name a new directory" >&2
    exit 1
  fi
  rm -rf "$work"
fi
mkdir -p "$work"
: >"$work/$marker"
cp "$here/callstat.cfg" "$here/users.dat" "$here/master.usr" "$here/calls.log" "$work/"
cd "$work"
exec "$bin/callstat" --today 1993-12-21
