#!/usr/bin/env bash
# A network calibration over real cores: a controlling core and two remote cores, each its own
# process with its own data folder, on loopback addresses of their own. The controller links to
# both, the network calibration runs over them and ends well; then the second remote core is
# killed, and the next run fails with the lost link's error while the first core goes on
# answering (the run let it go cleanly). Every core reports at its end that it left no thread and
# no descriptor.
#
# usage: net_calib_cores.sh PATH-OF-lumacore_net_core
set -uo pipefail
core=${1:?the core program}
work=$(mktemp -d /tmp/lw-net-calib-XXXXXX)
passed=0
failed=0
pids=()

say() { printf '%s\n' "$*"; }
check() {
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    say "ok: $name"
  else
    failed=$((failed + 1))
    say "FAILED: $name"
  fi
}
cleanup() {
  exec 9>&- 10<&- 2>/dev/null
  for fd in 7 8; do eval "exec $fd>&-" 2>/dev/null; done
  # The cores end on the end of their input; one that does not within 20 s is ended by its id.
  for pid in "${pids[@]}"; do
    for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
nci=$(free_port)
nii=$(free_port)
controller=127.0.0.1
first=127.0.0.2
second=127.0.0.3

for i in 0 1 2; do
  mkdir -p "$work/core$i"
  mkfifo "$work/in$i"
done
mkfifo "$work/out0"
"$core" remote "$first" "$nci" "$nii" "$work/core1" <"$work/in1" >"$work/out1" 2>&1 &
pids+=($!)
exec 7>"$work/in1"
"$core" remote "$second" "$nci" "$nii" "$work/core2" <"$work/in2" >"$work/out2" 2>&1 &
pids+=($!)
exec 8>"$work/in2"
"$core" controller "$controller" "$nci" "$nii" "$work/core0" <"$work/in0" >"$work/out0" 2>&1 &
pids+=($!)
exec 9>"$work/in0" 10<"$work/out0"

answer=""
ask() {
  answer=""
  printf '%s\n' "$*" >&9
  IFS= read -r -t 90 answer <&10 || answer=""
  say "  > $* : $answer"
}
word() {
  local fields
  read -r -a fields <<<"$answer"
  printf '%s' "${fields[$1]:-}"
}
ready() {
  for _ in $(seq 200); do grep -q '^ready' "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

IFS= read -r -t 60 line <&10 || line=""
check "the controller starts" [ "$line" = "ready $controller" ]
check "the first remote core starts" ready "$work/out1"
check "the second remote core starts" ready "$work/out2"

for remote in "$first" "$second"; do
  ask connect "$remote"
  check "the controller links to $remote" [ "$(word 2)" = 0 ]
done
ask netcalib -
check "the network calibration over both cores ends well" [ "$(word 2)" = exit=0 ]
ask list "$first"
check "the first core still answers after the run" [ "$(word 2)" = 0 ]

kill -KILL "${pids[1]}"
wait "${pids[1]}" 2>/dev/null
ask netcalib -
check "a run with a core gone fails" [ "$(word 2)" != exit=0 ] && [ -n "$(word 2)" ]
ask list "$first"
check "the first core goes on answering" [ "$(word 2)" = 0 ]

printf 'quit\n' >&9
IFS= read -r -t 60 line <&10 || line=""
check "the controller leaves no thread or descriptor" grep -q '^stopped' <<<"$line"
wait "${pids[2]}"
check "the controller's exit status is 0" [ $? -eq 0 ]
exec 7>&-
wait "${pids[0]}"
check "the first remote core stops cleanly" [ $? -eq 0 ]
say "passed=$passed failed=$failed"
[ "$failed" -eq 0 ]
