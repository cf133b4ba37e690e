#!/usr/bin/env bash
# Checks the example systemd units (examples/systemd/) with systemd-analyze verify, for one board
# directory as instance. No systemd needs to run (a container is enough): verify loads the units
# offline. It needs the program that ExecStart names and the manual page that Documentation names,
# so the units are checked as copies whose ExecStart is the built callstat and with MANPATH on the
# built manual page; nothing else of the units is changed. Installs systemd and man-db if they are
# missing. Usage: .ci/systemd-check.sh   (build directory: $SYSTEMD_BUILD_DIR, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SYSTEMD_BUILD_DIR:-build}
export LC_ALL=C

need=()
command -v systemd-analyze >/dev/null || need+=(systemd)
command -v man >/dev/null || need+=(man-db)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
fi

if [ ! -x "$build/bin/callstat" ] || [ ! -f "$build/man/callstat.1" ]; then
  cmake -S . -B "$build" -DCALLSTAT_WERROR=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target callstat >/dev/null
fi
program=$(realpath "$build/bin/callstat")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/units" "$work/man/man1"
cp "$build/man/callstat.1" "$work/man/man1/"
for unit in examples/systemd/*; do
  sed "s|^ExecStart=/usr/bin/callstat |ExecStart=$program |" "$unit" >"$work/units/${unit##*/}"
done
grep -q "^ExecStart=$program \$CALLSTAT_OPTIONS\$" "$work/units/callstat@.service" ||
  { echo "FAILED: callstat@.service has no ExecStart=/usr/bin/callstat \$CALLSTAT_OPTIONS" >&2; exit 1; }
# The board's drop-in as the README shows it: the user, and the options in one place.
mkdir "$work/units/callstat@.service.d"
sed -n '/^        \[Service\]$/,/^        Environment=/s/^        //p' README.md \
  >"$work/units/callstat@.service.d/board.conf"
grep -q '^Environment="CALLSTAT_OPTIONS=' "$work/units/callstat@.service.d/board.conf" ||
  { echo "FAILED: the README shows no drop-in with CALLSTAT_OPTIONS" >&2; exit 1; }

# The instance a board in /srv/bbs/bulletins gets, as the README enables it.
instance=$(systemd-escape --path /srv/bbs/bulletins)
[ "$instance" = srv-bbs-bulletins ] || { echo "FAILED: systemd-escape gave $instance" >&2; exit 1; }
# verify prints its findings and fails on any; warnings about the machine's own units are not ours.
out=$(cd "$work/units" && MANPATH="$work/man" systemd-analyze verify \
  "callstat@$instance.service" "callstat@$instance.timer" 2>&1) || {
  echo "$out" >&2
  echo "FAILED: systemd-analyze verify of examples/systemd" >&2
  exit 1
}
if grep -i 'callstat' <<<"$out" >&2; then
  echo "FAILED: systemd-analyze verify has findings about the units" >&2
  exit 1
fi
echo "ok: systemd-analyze verify of callstat@$instance.service and .timer"
