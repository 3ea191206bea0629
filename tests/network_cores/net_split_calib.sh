#!/usr/bin/env bash
# The network calibration over one virtual rig split over real cores, as projectors hang off
# several PCs: four projectors 2 x 2 on a wall, the first remote core serving the top two, the
# second the bottom two, the controlling core none of them. Every core builds the whole rig, camera
# included, from the same rig file; each takes the others' frames before each camera frame, so
# each remote core calibrates its own projectors through its own view of the one camera. The
# controller runs the network calibration over both; each remote core's front end answers the
# dialogs of its run as the desk program on that PC would, and each core's calibration is held
# against the rig's truth (per display geometric error, its own seam's registration, the seams
# across the cores), printed with the times of its steps.
#
# plain (the default): then the first core is killed in the middle of its next run's geometry:
# that run fails (a session that goes back to the choice of cores, as a dropped client link sends
# it, finds the controller's front end closing it as its user would), the second core stops
# cleanly and no set was written meanwhile.
# delayed: in network namespaces (as root) the first core's link is delayed by 200 ms each way
# from the start; the run ends well, slower, and every core stops cleanly at the end of its input.
#
# usage: net_split_calib.sh PATH-OF-lumacore_net_core [plain|delayed]
set -uo pipefail
core=${1:?the core program}
kind=${2:-plain}
here=$(dirname "${BASH_SOURCE[0]}")
work=$(mktemp -d /tmp/lw-net-split-calib-XXXXXX)
# shellcheck source=tests/network_cores/cores.sh
source "$here/cores.sh"
# The bound of the whole run: two calibrations of two projectors each, one after the other.
calibration_seconds=${LW_SPLIT_CALIB_SECONDS:-3000}
ask_seconds=$((calibration_seconds + 60))
use_x_server
# With LW_SPLIT_KEEP set, the run's folder (each core's store and output, the landing errors)
# is copied there when the test ends, as it is removed.
keep_work() {
  [ -n "${LW_SPLIT_KEEP:-}" ] && mkdir -p "$LW_SPLIT_KEEP" &&
    cp -r "$work/core0" "$work/core1" "$work/core2" "$work"/out* "$work"/landings* \
      "$LW_SPLIT_KEEP/" 2>/dev/null
  return 0
}

trap 'keep_work; cleanup; kill "$LW_XVFB_PID" 2>/dev/null || true' EXIT
use_split_rig
# The product's network time-out rather than the other network tests' short one: over the link
# delayed by 200 ms each way a core's answer of its stored compounds (some 100 KB each) takes
# seconds.
export LW_NET_WAIT_MS=15000
tag=lwsc$$
tag=${tag:0:9}
nci=41591
nii=41592
# As root each core runs in a network namespace of its own (the rig's frames and the X server are
# reached through files); otherwise all three share loopback, without the delay.
if ! [[ $(id -u) -eq 0 ]] || ! command -v ip >/dev/null || ! use_namespaces; then
  say "network namespaces not used (not root or ip netns refused): loopback, without the delay"
  use_loopback
fi
say "three cores on ${addresses[*]} ($mode)"
start_cores

check_started

# The delayed run's first core is reached through the delay from its first link on.
if [ "$kind" = delayed ]; then
  if ! delay_first_link 200; then
    say "skipped: the delay (needs namespaces, vde_switch and wirefilter)"
    exit 77
  fi
fi
connect_remotes
if [ "$kind" = delayed ]; then
  ask list "$first"
  crosses_delay() { [ "$(word 2)" = 0 ] && [ "${answer##*ms=}" -ge 380 ]; }
  check "a request to the first core crosses the delay" crosses_delay
fi
ask rigcalib "$calibration_seconds" 4
check "the network calibration over both cores ends well" [ "$(word 2)" = exit=0 ]
say "the run took ${answer##*ms=} ms ($kind)"
offered=$answer

# A remote core's answer to a command on its input (descriptor 7 the first, 8 the second): the
# line its output gives it (empty when none came within ask_seconds).
ask_remote() {
  local fd=$1 out=$2 line
  shift 2
  local before
  before=$(grep -c "^$1 " "$out")
  printf '%s\n' "$*" >&"$fd"
  answer=""
  for _ in $(seq $((ask_seconds * 10))); do
    line=$(grep "^$1 " "$out" | sed -n "$((before + 1))p")
    [ -n "$line" ] && answer=$line && break
    sleep 0.1
  done
  say "  > $* ($out): $answer"
}
field() { # the answer's field that starts with $1=, without it
  local f
  for f in $answer; do [[ $f == "$1="* ]] && printf '%s' "${f#"$1="}" && return; done
}
within() { # whether the number $1 is below $2
  [ -n "$1" ] && awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'
}

answer=$offered
check "the run offers the four displays (offered/selected $(field offered))" \
  [ "$(field offered | cut -d/ -f1)" = 4 ]
# The registration of the first core's displays against the second's where they overlap, from
# the landing errors each core wrote (files $1 and $2: "scale S", then "P CX CY DX DY" per camera
# cell of a display), in content pixels (the larger of the two scales): "RMS/MAX/CELLS".
seam_across() {
  awk 'FNR == 1 { if ($2 > s) s = $2; next }
       NR == FNR { k = $2 " " $3; n[k]++; x[k, n[k]] = $4; y[k, n[k]] = $5; next }
       { k = $2 " " $3
         for (i = 1; i <= n[k]; i++) {
           d = (x[k, i] - $4) ^ 2 + (y[k, i] - $5) ^ 2; sum += d; if (d > m) m = d; cells++
         } }
       END { if (cells == 0) { print "0/0/0"; exit }
             printf "%.3f/%.3f/%d\n", sqrt(sum / cells) * s, sqrt(m) * s, cells }' "$1" "$2"
}
names=(first second)
for i in 0 1; do
  ask_remote $((7 + i)) "$work/out$((i + 1))" measure "$work/landings$((i + 1))"
  check "the ${names[$i]} core ran its calibration to its end" [ "$(field well)" = 1 ]
  for p in $((2 * i)) $((2 * i + 1)); do
    rms=$(field "d$p"); rms=${rms%%/*}
    check "projector $p's geometric error is within 0.5 content px ($rms)" within "$rms" 0.5
  done
  seam=$(field seam); seam=${seam%%/*}
  check "the ${names[$i]} core's seam registers within 1.5 content px ($seam)" within "$seam" 1.5
done
across=$(seam_across "$work/landings1" "$work/landings2")
say "the seams across the cores: ${across%%/*} content px RMS (max and camera cells: ${across#*/})"
registers_across() { within "${across%%/*}" 1.5 && [ "${across##*/}" -gt 0 ]; }
check "the seams across the cores register within 1.5 content px ($across)" registers_across

if [ "$kind" = delayed ]; then
  stop_cores 0 1
  exit
fi

# A remote core killed in the middle of its geometry: the run ends with its failure, the other
# core goes on answering and stops cleanly, and no core wrote a set during the run.
touch "$work/before-kill"
geometry_lines() { grep -c 'measuring (geometry' "$work/out1"; }
measured=$(geometry_lines)
printf 'rigcalib %s 4\n' "$calibration_seconds" >&9
for _ in $(seq $((ask_seconds * 10))); do
  [ "$(geometry_lines)" -gt "$measured" ] && break
  sleep 0.1
done
check "the first core's next run reaches its geometry" [ "$(geometry_lines)" -gt "$measured" ]
kill -KILL "${pids[0]}"
wait "${pids[0]}" 2>/dev/null
# The lost link ends the run within the network time-out and the session's own bounds.
answer=""
IFS= read -r -t 300 answer <&10 || answer=""
say "  > rigcalib $calibration_seconds (the first core killed): $answer"
# The session's own end with its error number: neither success nor the front end's bound
# (exit=-1000) nor no answer at all.
ends_failed() { [[ $(word 2) =~ ^exit=[1-9][0-9]*$ ]]; }
check "the run with a core killed in its geometry ends with the session's failure ($(word 2))" \
  ends_failed
say "the session went back to the choice of cores $(field chosenagain) time(s), closed there"
ask_remote 8 "$work/out2" measure -
check "the second core goes on answering" [ -n "$answer" ]
check "no core wrote a set during the failed run" \
  [ -z "$(find "$work/core0" "$work/core1" "$work/core2" -newer "$work/before-kill" -name '*.lws')" ]

stop_cores 1
