#!/usr/bin/env bash
# A whole call-back verification on this machine, with no phone line: the
# door runs in this terminal with its status screen, talking over loopback
# to tornelle-sim, a simulated Hayes modem with a caller behind it. At the
# end it shows what the run changed.
#
#   scripts/demo.sh           a scripted caller (sim/scenarios/demo.scn)
#   scripts/demo.sh --play    you are the caller (the simulator's --interactive
#                             mode); inside tmux the door's screen opens in a
#                             pane above, elsewhere it runs in the background
#                             and its screen text goes to build-demo/demo/door.screen
#
# `make demo` and `make demo-caller` build first and then run this. The node
# directory is build-demo/demo/, laid out afresh on every run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build}
[[ $build == /* ]] || build=$root/$build
node=$build/demo
door=$build/tornelle
sim=$build/tornelle-sim
play=0
[[ ${1:-} == --play ]] && play=1

for program in "$door" "$sim"; do
  if [[ ! -x $program ]]; then
    echo "demo: $program is missing; run make first" >&2
    exit 1
  fi
done

# --- the simulator is stopped on every way out --------------------------
sim_pid=""
door_job=""
stop_all() {
  for pid in $door_job $sim_pid; do
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# --- EXITINFO.BBS, written and read byte by byte ------------------------
# Offsets of the fields the door reads and changes (476-byte record).
readonly BAUD=0 NAME=241 LOCATION=277 PASSWORD=303 DATAPHONE=319 HOMEPHONE=332
readonly FLAGS=361 SECLEVEL=373 TIMELIMIT=435 RECORDNO=445

put_raw() {  # FILE OFFSET: stdin goes into FILE at OFFSET
  dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
put_word() {  # FILE OFFSET VALUE (little-endian 16 bits)
  printf '%b' "$(printf '\\x%02x\\x%02x' $(($3 & 255)) $((($3 >> 8) & 255)))" | put_raw "$1" "$2"
}
put_string() {  # FILE OFFSET CAPACITY TEXT (length byte, then blank-padded text)
  printf '%b' "$(printf '\\x%02x' "${#4}")" | put_raw "$1" "$2"
  printf '%-*.*s' "$3" "$3" "$4" | put_raw "$1" $(($2 + 1))
}
get_byte() {  # FILE OFFSET
  od -An -tu1 -j"$2" -N1 "$1" | tr -d ' '
}
get_word() {  # FILE OFFSET
  echo $(($(get_byte "$1" "$2") + 256 * $(get_byte "$1" $(($2 + 1)))))
}
get_string() {  # FILE OFFSET CAPACITY
  local length
  length=$(get_byte "$1" "$2")
  ((length > $3)) && length=$3
  dd if="$1" bs=1 skip=$(($2 + 1)) count="$length" status=none
}
flag_pattern() {  # BYTE: flags 1-8 as X (on) and - (off), flag 1 first
  local bits="" i
  for i in 0 1 2 3 4 5 6 7; do
    if (($1 >> i & 1)); then bits+=X; else bits+=-; fi
  done
  echo "$bits"
}

write_sample_caller() {  # FILE
  head -c 476 /dev/zero >"$1"
  put_word "$1" $BAUD 2400
  put_string "$1" $NAME 35 "John Smith"
  put_string "$1" $LOCATION 25 "Springfield"
  put_string "$1" $PASSWORD 15 "SECRET"
  put_string "$1" $DATAPHONE 12 "555-1234"
  put_string "$1" $HOMEPHONE 12 "555-9876"
  printf '\x01\x00\x00\x00' | put_raw "$1" $FLAGS
  put_word "$1" $SECLEVEL 10
  put_word "$1" $TIMELIMIT 60
  put_word "$1" $RECORDNO 7
}

drop_fields() {  # FILE: one field a line, "label|value"
  local f=$1 i sets=(A B C D)
  echo "Name|$(get_string "$f" $NAME 35)"
  echo "Security level|$(get_word "$f" $SECLEVEL)"
  echo "Time limit|$(get_word "$f" $TIMELIMIT)"
  for i in 0 1 2 3; do
    echo "Flags ${sets[i]}|$(flag_pattern "$(get_byte "$f" $((FLAGS + i)))")"
  done
  echo "Data phone|$(get_string "$f" $DATAPHONE 12)"
}

# --- the node directory -------------------------------------------------
rm -rf "$node"
mkdir -p "$node"
cd "$node"
cp "$root/sim/scenarios/demo.scn" demo.scn
write_sample_caller EXITINFO.BBS
cp EXITINFO.BBS EXITINFO.BBS.before
printf 'Thank you, John. Your account has been upgraded.\r\nEnjoy the board!\r\n' >valid.txt
printf 'Sorry, that was not the right password.\r\n' >invalid.txt
printf 'Long-distance call-backs are not made from this board.\r\n' >ld.txt
: >users.dup
: >bad.lst
cat >tn.cfg <<'EOF'
% Tornelle demonstration node (scripts/demo.sh)
SYSOPNAME Jane Sysop
SYSNAME1 The Demo Board
SYSNAME2 Springfield's friendliest BBS
YOURCITYST Springfield, IL
DISPLAY DIRECT
FOREGROUND 15
BACKGROUND 1
WINDOWFOREGROUND 14
WINDOWBACKGROUND 1
WINDOWFRAME 2
DIALPREFIX ATDT
MAXATTEMPTS 3
MODEMTIMEOUT 30
USERTIMEOUT 120
WAITTIME 1
MODEMINIT ATZ|
MODEMRESET NOATZ
SLOWMODEM OFF
OFFHOOK ATH1
ONHOOK ATH0
LOGPATH tn.log
USERDIR users.dup
BADNUMBER bad.lst
QUICKPHONE DATAPHONE
QUICKPHONE HOMEPHONE
AREACODE 555
LONGDISTANCE LDCALL
VALIDGOODBYE valid.txt
INVALIDGOODBYE invalid.txt
LDGOODBYE ld.txt
SECLEVEL 50
TIMELIMIT 90
AFLAG XXXXNNNN
BFLAG NNNNNNNX
EOF

wait_for_port() {
  local tries=0
  until [[ -s sim.port ]]; do
    if ((++tries > 100)) || ! kill -0 "$sim_pid" 2>/dev/null; then
      echo "demo: the simulator did not start:" >&2
      cat sim.out >&2 2>/dev/null || true
      exit 1
    fi
    sleep 0.1
  done
  echo "PORTDEVICE rfc2217://127.0.0.1:$(cat sim.port)" >>tn.cfg
}

# --- the run -------------------------------------------------------------
rc=0
if ((play == 0)); then
  cat <<EOF
Tornelle demonstration: a scripted caller, John Smith, is on line at 2400 bps.
He picks his number, the door hangs up, calls him back (busy once, then
through), he types his password and is upgraded. It takes about a minute.
Node directory: $node
Keys here are the operator's: F1 chats with the caller, F2 opens a shell, and
the door takes Ctrl-C as a key too; closing the terminal stops everything.
EOF
  "$sim" --scenario demo.scn --port-file sim.port --log sim.log --transcript caller.txt \
    >sim.out 2>&1 &
  sim_pid=$!
  wait_for_port
  sleep 3
  "$door" tn.cfg || rc=$?
else
  cat <<EOF
Tornelle demonstration: you are the caller, John Smith, on line at 2400 bps.
  - choose 1 (your data phone 555-1234) and Enter, answer N and Enter,
    press Enter for the call-back and wait: the door hangs up and dials you
    back (the first attempt is busy);
  - when asked, type your password SECRET and Enter.
  Ctrl-] hangs up your modem; Ctrl-] again while off line ends the simulator.
EOF
  # Inside tmux the door's screen goes in a pane above, of 25 rows where the
  # caller keeps 11 below it (enough for the phone menu), else what is left
  # after the caller's 11; in a window too low for that, a window of its own.
  door_place=()
  if [[ -n ${TMUX:-} ]]; then
    here=()
    [[ -n ${TMUX_PANE:-} ]] && here=(-t "$TMUX_PANE")
    height=$(tmux display-message -p "${here[@]}" '#{pane_height}')
    door_rows=$((height - 1 - 11))
    ((door_rows > 25)) && door_rows=25
    if ((door_rows >= 5)); then
      door_place=(split-window -b -d -l "$door_rows" "${here[@]}")
      if ((door_rows == 25)); then
        echo "The door's status screen opens in the pane above."
      else
        echo "The door's status screen opens in the pane above: $door_rows of its 25 rows."
      fi
    else
      door_place=(new-window -d -n door)
      echo "The door's status screen opens in the tmux window 'door' (Ctrl-b n shows it)."
    fi
  else
    echo "The door runs in the background; its screen text: $node/door.screen"
    echo "(run 'tmux new make demo-caller' to see its status screen beside you)"
  fi
  echo
  (
    until [[ -s sim.port ]]; do sleep 0.1; done
    echo "PORTDEVICE rfc2217://127.0.0.1:$(cat sim.port)" >>tn.cfg
    if ((${#door_place[@]} > 0)); then
      tmux "${door_place[@]}" "cd '$node' && '$door' tn.cfg; echo \$? >door.rc; sleep 3"
      until [[ -s door.rc ]]; do sleep 0.2; done
    else
      "$door" tn.cfg </dev/null >door.screen 2>&1 && echo 0 >door.rc || echo $? >door.rc
    fi
  ) &
  door_job=$!
  "$sim" --scenario demo.scn --port-file sim.port --log sim.log --transcript caller.txt \
    --interactive || true
  wait "$door_job" || true
  door_job=""
  rc=$(cat door.rc 2>/dev/null || echo "?")
fi
stop_all

# --- what changed ----------------------------------------------------------
describe_exit() {
  case $1 in
    0) echo "validated" ;;
    1) echo "a file that must exist is missing" ;;
    2) echo "not validated, or no connection" ;;
    3) echo "SYSOPNAME missing" ;;
    4) echo "number already on file" ;;
    5) echo "the caller aborted" ;;
    6) echo "the port did not answer" ;;
    7) echo "long-distance call-back refused" ;;
    8) echo "the caller was inactive" ;;
    9) echo "carrier lost" ;;
    10) echo "a voice answered the call-back" ;;
    11) echo "number on the bad-number list" ;;
    13) echo "bad command line" ;;
    *) echo "unexpected" ;;
  esac
}

# One screen (80 x 24), the exit code last.
where=${node#"$PWD"/}
where=${where#"$root"/}
echo
echo "=== What the run changed, in $where ==="
echo "tn.log:"
if grep -q '\*TN\*' tn.log 2>/dev/null; then
  grep '\*TN\*' tn.log | sed 's/\r$//' | tail -n 3 | cut -c1-76 | sed 's/^/  /'
else
  echo "  (nothing logged)"
fi
changed=() unchanged=()
while IFS='|' read -r label before after; do
  if [[ $before != "$after" ]]; then
    changed+=("$(printf '  %-15s %s -> %s' "$label" "$before" "$after")")
  else
    unchanged+=("$label")
  fi
done < <(paste -d'|' <(drop_fields EXITINFO.BBS.before) <(drop_fields EXITINFO.BBS | cut -d'|' -f2))
if ((${#changed[@]} == 0)); then
  echo "EXITINFO.BBS: unchanged"
else
  echo "EXITINFO.BBS, before -> after:"
  printf '%s\n' "${changed[@]}" | cut -c1-78
  (IFS=,; echo "  unchanged:${unchanged[*]/#/ }")
fi
records=$(($(stat -c %s users.dup) / 60))
if ((records == 0)); then
  echo "users.dup: no new record"
else
  offset=$(((records - 1) * 60))
  printf 'users.dup: new record %s: "%s" %s, %s, user record %s\n' "$records" \
    "$(dd if=users.dup bs=1 skip=$offset count=12 status=none)" \
    "$(get_string users.dup $((offset + 12)) 35)" \
    "$(dd if=users.dup bs=1 skip=$((offset + 48)) count=8 status=none)" \
    "$(get_word users.dup $((offset + 56)))" | cut -c1-80
fi
if [[ -s caller.txt ]]; then
  echo "The caller's screen at the end (caller.txt):"
  tr -d '\r' <caller.txt | tr -c '\n -~' '?' | grep -v '^ *$' | tail -n 3 | cut -c1-76 |
    sed 's/^/  /'
fi
echo "The modem's side (sim.log, seconds since its start):"
# While the door held the port: its hang-up (DTR off), the dial attempts
# and what they gave.
{
  sed '/CLIENT closed/q' sim.log | grep -m1 ' DTR off' || true
  sed '/CLIENT closed/q' sim.log | grep -E ' (DIAL|RESULT)' |
    grep -v -E 'RESULT (OK|NO CARRIER)$' | tail -n 4 || true
} | cut -c1-76 | sed 's/^/  /'
echo "Exit code: $rc ($(describe_exit "$rc"))"
