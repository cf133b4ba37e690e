# What the package checks share (.ci/package-check.sh, .ci/cross-packages.sh): the pass and fail
# lines, and the checks of a Debian package that every architecture gets. Sourced, not run.

passed=0
# One check passed: a line that says what.
pass() {
  passed=$((passed + 1))
  echo "ok: $*"
}
# A check failed: says what on standard error and ends the script with status 1.
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# lint_package DEB WORK LABEL: lintian -I --pedantic finds no tag that is not overridden; WORK is
# a scratch directory, LABEL heads the lines ("" or "arm64: ").
lint_package() {
  # lintian as root warns about itself; that line is no finding about the package.
  lintian -I --pedantic --fail-on error,warning,info,pedantic "$1" >"$2/lintian.out" 2>&1 ||
    { cat "$2/lintian.out" >&2; fail "${3}lintian -I --pedantic reports the package"; }
  grep -v '^running with root privileges' "$2/lintian.out" | grep . &&
    fail "${3}lintian -I --pedantic reports the package"
  pass "${3}lintian -I --pedantic: no tag that is not overridden"
}

# check_hardening BINARY WORK LABEL: hardening-check finds PIE, the stack protector, fortified
# calls, full RELRO and immediate binding. Control-flow protection is left out: it needs every
# object of the C library marked for it, which Debian's is not, and it is x86's alone.
check_hardening() {
  hardening-check --nocfprotection "$1" >"$2/hardening.out" 2>&1 ||
    { cat "$2/hardening.out" >&2; fail "${3}hardening-check ${1##*/}"; }
}
