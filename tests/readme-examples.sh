#!/usr/bin/env bash
# The example outputs of README.md and of the manual pages against what the built programs print.
# Each example that can run unattended is made on a scratch copy of the demo board, and what the
# programs print there is compared with the text after the example's marker: `<!-- example:
# NAME -->` before an indented block or a table in README.md, `.\" example: NAME` before an .EX
# block in man/*.1. What depends on the machine (the board's directory, shown as /srv/bbs, the
# free space, the kernel's name, a process id) is set aside on both sides; so are the CR of the
# line ends and trailing blanks. Usage: tests/readme-examples.sh BIN_DIR
# Exit status 0 when every example is as shown, 1 when one differs (a diff for each on standard
# output), 2 on wrong usage.
set -u
shopt -s lastpipe  # compare, at a pipeline's end, counts in this shell
[ $# -eq 1 ] || { echo "usage: tests/readme-examples.sh BIN_DIR" >&2; exit 2; }
tree=$(cd "$(dirname "$0")/.." && pwd -P)
readme=$tree/README.md
demo=$tree/examples/demo
unset CALLSTAT_KERNEL CALLSTAT_MAP CALLSTAT_THREADS
# The scratch boards, and the programs beside them, where another user may reach them too.
scratch=$(cd "$(mktemp -d)" && pwd -P)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
mkdir "$scratch/bin"
cp "$1/callstat" "$1/usermark" "$scratch/bin/" || exit 2
bin=$scratch/bin
failed=0
examples=0

# The indented block after README's marker NAME, without its indent.
readme_block() {
  awk -v marker="<!-- example: $1 -->" '
    $0 == marker { on = 1; next }
    on && /^    / { print substr($0, 5); seen = 1; next }
    on && seen { exit }' "$readme"
}

# The texts in backquotes that begin the rows of the table after README's marker NAME.
readme_table() {
  awk -v marker="<!-- example: $1 -->" '
    $0 == marker { on = 1; next }
    on && /^\|/ { seen = 1; if (sub(/^\| `/, "")) { sub(/` \|.*/, ""); print }; next }
    on && seen { exit }' "$readme"
}

# The .EX block after the marker NAME in the manual page PAGE, as the page shows it: escapes
# read, and a line that goes on (two blanks at its start) joined to the one before.
manual_block() {
  awk -v marker=".\\\\\" example: $2" '
    $0 == marker { on = 1; next }
    on && $0 == ".EX" { next }
    on && $0 == ".EE" { exit }
    on { print }' "$tree/man/$1" |
    sed -e 's/\\(aq/'"'"'/g; s/\\(dq/"/g; s/\\-/-/g; s/\\e/\\/g' |
    awk 'NR > 1 && /^  / { sub(/^  /, " "); line = line $0; next }
         NR > 1 { print line } { line = $0 } END { if (NR) print line }'
}

# The text with what depends on the machine set aside.
plain() {
  sed -e 's/\r$//; s/ *$//' \
    -e 's/^[^ ]*: [0-9.,]* [KMGTPE]*i*B free on/DIR: SIZE free on/' \
    -e 's/with the kernel [a-z0-9]*, the widest/with the kernel KERNEL, the widest/' \
    -e 's/(process [0-9]*)/(process PID)/'
}

# Compares what was printed (standard input) with the example's text ($2).
compare() {
  examples=$((examples + 1))
  local shown printed
  shown=$(printf '%s\n' "$2" | plain)
  printed=$(plain)
  if [ -z "$shown" ]; then
    echo "readme-examples: $1: no example text found at its marker"
    failed=1
  elif [ "$shown" != "$printed" ]; then
    echo "readme-examples: $1: the programs print otherwise (- as shown, + as printed):"
    diff <(printf '%s\n' "$shown") <(printf '%s\n' "$printed") | sed -n 's/^</-/p; s/^>/+/p'
    failed=1
  fi
}

# A text that a paragraph of the README quotes: it must stand there as the programs print it.
quoted() {
  examples=$((examples + 1))
  local printed
  printed=$(plain)
  if ! grep -qF -- "$printed" "$readme"; then
    echo "readme-examples: $1: the README does not quote what the programs print: $printed"
    failed=1
  fi
}

# A fresh copy of the demo board in the scratch directory NAME, made the current directory.
board() {
  mkdir -p "$scratch/$1"
  cp "$demo/callstat.cfg" "$demo/users.dat" "$demo/calls.log" "$demo/master.usr" "$scratch/$1/"
  cd "$scratch/$1" || exit 2
}

# callstat.cfg of these lines, ended in CR LF.
config() { printf '%s\r\n' "$@" >callstat.cfg; }

# The last line that the command wrote on standard error, its board's directory shown as /srv/bbs.
last_error() {
  "$@" >/dev/null 2>"$scratch/err" </dev/null
  tail -n 1 "$scratch/err" | sed "s|$PWD|/srv/bbs|g"
}

# The command run as a user who does not own the board: nobody when this is root.
unprivileged() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  else
    "$@"
  fi
}

day=--today=1993-12-21
name='Harbour Lights BBS'
callstat=$bin/callstat
usermark=$bin/usermark

# Line 7 names the call log; line 6 a copy of it in the directory above: both are refused.
log_as_bulletin() {
  config "$name" '' '' users.dat calls.log history.asc calls.log '' && last_error "$callstat" $day
}
over_the_log() {
  cp "$demo/calls.log" ../CALLER.LOG &&
    config "$name" '' '' users.dat calls.log ../CALLER.LOG history.ans '' &&
    last_error "$callstat" $day
}

# "Diagnostics and warnings": the line of each failure, in the README's order.
diagnostics() {
  (board missing-log && config "$name" '' '' users.dat CALLER.LOG history.asc history.ans '' &&
    last_error "$callstat" $day)
  (board no-roster && rm master.usr && last_error "$callstat" $day)
  (board lf-config && tr -d '\r' <"$demo/callstat.cfg" >callstat.cfg && last_error "$callstat" $day)
  (board disk-full && ln -s /dev/full history.asc && last_error "$callstat" $day)
  (board log-as-bulletin && log_as_bulletin)
  (board over-the-log/board && over_the_log)
  (board held && mkfifo keys && {
    "$usermark" --all <keys >/dev/null 2>&1 &
    holder=$!
    exec 5>keys
    for _ in $(seq 100); do grep -qs usermark callstat.lck && break; sleep 0.1; done
    last_error "$callstat" $day
    exec 5>&-
    wait $holder
  })
  # The call log a pipe: once callstat opens it, the roster is read, and is then cut short.
  (board cut-short && rm calls.log && mkfifo calls.log && {
    "$callstat" $day >/dev/null 2>"$scratch/err" &
    run=$!
    exec 5>calls.log
    : >master.usr
    cat "$demo/calls.log" >&5
    exec 5>&-
    wait $run
    tail -n 1 "$scratch/err"
  })
  (board lf-roster && tr -d '\r' <"$demo/master.usr" >master.usr && last_error "$callstat" $day)
  (board empty-path && config "$name" '' '' users.dat calls.log '' history.ans '' &&
    last_error "$callstat" $day)
  (board long-path && long=bulletins/for-the-callers/who-come-in-at-night &&
    long=$long/the-call-history-of-the-last-three-days/as-the-board-shows-it && mkdir -p "$long" &&
    config "$name" '' '' users.dat calls.log "$PWD/$long/history.asc" history.ans '' &&
    last_error "$callstat" $day)
  (board blank-in-name && config "$name" '' '' 'USERS.DAT ' calls.log history.asc history.ans '' &&
    last_error "$callstat" $day)
  (board no-config && rm callstat.cfg && last_error "$callstat" $day)
  (board closed-output && "$callstat" $day 2>&1 >&- | tail -n 1)
  (board no-new-roster && printf 'JANE DOE%40s\r\n' '' >>master.usr && chmod 644 ./* &&
    chmod 555 . && { echo s | unprivileged "$usermark" 2>&1 >/dev/null | tail -n 1; chmod 755 .; })
  (board empty-roster && : >master.usr && last_error "$usermark")
}
compare diagnostics "$(readme_block diagnostics)" < <(diagnostics)

(board stopped && : >.history.asc.callstat-Ab12Cd && last_error "$callstat" $day) |
  compare removed "$(readme_block removed)"

# The table of warnings: the one warning of each board, without the program's name.
warnings() {
  (board lf-users && sed -i '3,5s/\r$//' users.dat && last_error "$callstat" $day)
  (board lf-log && sed -i '10,13s/\r$//' calls.log && last_error "$callstat" $day)
  (board old-call && head -n 7 "$demo/calls.log" >calls.log && last_error "$callstat" $day)
  (board no-lock && touch history.asc history.ans history.fil && chmod 666 ./* && chmod 555 . &&
    { unprivileged "$callstat" $day 2>&1 >/dev/null | grep warning; chmod 755 .; })
  (board long-lines && sed -i '3s/\r$/XX\r/; 7s/\r$/YY\r/' master.usr && last_error "$callstat" $day)
  (board no-header && grep -v -e ----- "$demo/calls.log" >calls.log && last_error "$callstat" $day)
}
warnings | sed 's/^callstat: //' | compare warnings "$(readme_table warnings)"

# The blocks that begin with the command that prints them, run on a copy of the demo board.
for example in check preview; do
  command=$(readme_block $example | sed -n '1s/^\$ //p')
  (board $example && PATH=$bin:$PATH sh -c "$command" | sed "s|$PWD|/srv/bbs|g") |
    compare $example "$(readme_block $example | sed 1d)"
done

(board set-unknown && last_error "$usermark" --set 'ED NORTN' S) |
  compare set-unknown "$(readme_block set-unknown)"

# "Setting up your own board": its commands and its trial files, with a scratch directory for
# /srv/bbs. The trial's one call, of 1993, is old today, the problem the README promises, and
# the board is in order on the day of that call.
(
  host=$scratch/trial
  mkdir -p "$host" && cd "$host" || exit 2
  readme_block trial-users | sed 's/$/\r/' >USERS.DAT
  readme_block trial-log | sed 's/$/\r/' >CALLER.LOG
  readme_block setup | sed "s|/srv/bbs|$host|g" >setup.sh
  sh -e setup.sh && cd bulletins || exit 2
  "$callstat" --check | sed -n 's/.*: problem: \(no call of today\) .*/\1/p; $p'
  "$callstat" --check $day | tail -n 1
) | compare setup "$(printf '%s\n' 'no call of today' '1 problem' 'board in order')"

# What the paragraphs quote: wrong usage, the failure report, the copy's message.
(board wrong-date && "$callstat" --today 2023-02-29 2>&1 | head -n 1) | quoted wrong-date
(board twice && "$callstat" $day $day 2>&1 | head -n 1) | quoted twice
(board try-help && "$callstat" --no-such-option 2>&1 | tail -n 1) | quoted try-help
(board report && rm callstat.cfg && "$callstat" 2>/dev/null | grep 'in module') | quoted report
(board copied && "$usermark" --set 'ED NORTON' S 2>&1) | quoted copied

# The manual pages' examples.
(board check-lf && sed -i 's/\r$//' calls.log && "$callstat" --check $day | sed "s|$PWD|/srv/bbs|g") |
  compare callstat.1:check-lf "$(manual_block callstat.1 check-lf)"
(
  (board man-missing-log && rm calls.log && last_error "$callstat" $day)
  (board short-config && head -n 2 "$demo/callstat.cfg" >callstat.cfg && last_error "$callstat" $day)
  (board man-log-as-bulletin && log_as_bulletin)
  (board man-over-the-log/board && over_the_log)
) | compare callstat.1:diagnostics "$(manual_block callstat.1 diagnostics)"
(board copy-fails && printf 'JANE DOE%40s\r\n' '' >>master.usr && chmod 777 . && chmod 444 master.usr &&
  echo s | unprivileged "$usermark" 2>&1 >/dev/null) |
  compare usermark.1:copy-fails "$(manual_block usermark.1 copy-fails)"

if [ $failed = 0 ]; then
  echo "readme-examples: all $examples examples print as shown"
fi
exit $failed
