#!/usr/bin/env bash
# Three cores, each its own process with its own data folder: a controlling core and two remote
# cores. As root (and where network namespaces can be made) each core runs in a namespace of its
# own, the three joined by a bridge; otherwise all three share loopback on addresses of their own.
# The controller finds both remote cores, reads their devices, starts a process on each and takes
# its report; a core that is killed is found again once it runs again; then a partition cuts the second remote core off (an nftables drop in its
# namespace), a request to it fails within the network time-out while the first goes on, and
# once the partition is lifted the core is found again; a 200 ms delay on the first core's link
# (vde_switch and wirefilter) slows its round trip without failing it. Every core reports at its
# end that it left no thread and no descriptor. In namespaces, every message between the controller
# and the first remote core, both on its link and on the first core's back channel, crosses a
# relay that checks it against the message layout (nci_wire_check), redirected to it by nftables.
#
# usage: three_cores.sh PATH-OF-lumacore_net_core [PATH-OF-nci_wire_check]
set -uo pipefail
core=${1:?the core program}
wire=${2:-}
work=$(mktemp -d /tmp/lw-three-cores-XXXXXX)
tag=lw3c$$
tag=${tag:0:9}
nci=41591
nii=41592
# shellcheck source=tests/network_cores/cores.sh
source "$(dirname "${BASH_SOURCE[0]}")/cores.sh"

# --- the network ----------------------------------------------------------------------------
# LW_THREE_CORES_LOOPBACK=1 takes the loopback form even where namespaces could be made.
if ! [[ -z ${LW_THREE_CORES_LOOPBACK:-} && $(id -u) -eq 0 ]] || ! command -v ip >/dev/null ||
  ! use_namespaces; then
  say "network namespaces not used (not root, ip netns refused, or LW_THREE_CORES_LOOPBACK set):"
  say "loopback addresses, without the partition and the delay"
  use_loopback
fi
say "three cores on ${addresses[*]} ($mode)"

# --- the cores ------------------------------------------------------------------------------
start_cores
ms() { local m=${answer##*ms=}; printf '%s' "${m%% *}"; }
ready() {
  for _ in $(seq 200); do grep -q '^ready' "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

check_started

# The wire checkers: one in the first remote core's namespace for the controller's link to it,
# one in the controller's for the first core's notifications; nftables sends them the
# connections, and they pass them on to the ports the cores listen on. Each ends on SIGTERM.
wired=false
start_wire() { # namespace kind listen-port target-address target-port name
  ip netns exec "$1" "$wire" "$2" "$3" "$4" "$5" </dev/null >"$work/$6.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q '^listening' "$work/$6.out" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
redirect() { # namespace from-address port to-port
  ip netns exec "$1" nft -f - <<EOF
table ip lwwire {
  chain pre { type nat hook prerouting priority -100; policy accept; ip saddr $2 tcp dport $3 redirect to :$4; }
}
EOF
}
if [[ $mode = namespaces && -n $wire ]] && command -v nft >/dev/null; then
  if start_wire "${tag}n1" main 41593 "$first" "$nci" wire-link &&
    start_wire "${tag}n0" back 41594 "$controller" "$nii" wire-back &&
    redirect "${tag}n1" "$controller" "$nci" 41593 && redirect "${tag}n0" "$first" "$nii" 41594; then
    wired=true
  else
    say "the wire checkers did not start: the messages' layout is not checked"
    kill -TERM "${pids[@]:3}" 2>/dev/null
  fi
else
  say "skipped: the wire check (needs namespaces, nft and the checker)"
fi

for remote in "$first" "$second"; do
  ask connect "$remote"
  check "the controller connects $remote" [ "$(word 2)" = 0 ]
  ask devices "$remote"
  check "its devices are read" [ "$(word 4)" = connected=1 ]
  ask start "$remote"
  check "a process starts on $remote and is reported back" [ "$(word 2) $(word 3)" = "0 agents=1" ]
done
ask list "$first"
check "a request to the first core is answered" [ "$(word 2)" = 0 ]
ask compounds "$first"
check "its calibration compounds are listed" [ "$(word 2)" = 0 ]
ask saveset "$first" wall.lws
check "and it saves its calibration set" [ "$(word 2)" = 0 ]

if [[ $mode = namespaces ]] && command -v nft >/dev/null; then
  # The partition: the second core drops everything from and to the controller.
  ip netns exec "${tag}n2" nft -f - <<EOF
table inet lwpart {
  chain in { type filter hook input priority 0; policy accept; ip saddr $controller drop; }
  chain out { type filter hook output priority 0; policy accept; ip daddr $controller drop; }
}
EOF
  ask list "$second"
  check "a request to the lost core fails with 104" [ "$(word 2)" = 104 ]
  check "within the network time-out" [ "$(ms)" -lt 6000 ]
  ask list "$first"
  check "the other core goes on" [ "$(word 2)" = 0 ]
  ip netns exec "${tag}n2" nft delete table inet lwpart
  ask disconnect "$second"
  check "the lost link is closed" [ "$(word 2)" = 0 ]
  # The core still lists the old link until the controller's close reaches it: bounded retries.
  for _ in $(seq 30); do
    ask connect "$second"
    [ "$(word 2)" = 0 ] && break
    sleep 1
  done
  check "the core that came back is found again" [ "$(word 2)" = 0 ]
  ask list "$second"
  check "and answers again" [ "$(word 2)" = 0 ]
else
  say "skipped: the partition (needs namespaces and nft)"
fi

# The delay: the first core's link goes through a hub and a wire filter of 200 ms each way.
if delay_first_link 200; then
  ask list "$first"
  check "a delayed request is answered" [ "$(word 2)" = 0 ]
  check "after both ways of the delay" [ "$(ms)" -ge 380 ]
else
  say "skipped: the delay (needs namespaces, vde_switch and wirefilter)"
fi

# A core that ends without a word (killed): the next request to it fails at once, and a core
# started again in its place is found again.
kill -KILL "${pids[1]}"
wait "${pids[1]}" 2>/dev/null
ask list "$second"
check "a request to a core that is gone fails" [ "$(word 2)" != 0 ]
check "without waiting for the time-out" [ "$(ms)" -lt 3000 ]
ask disconnect "$second"
check "its link is closed" [ "$(word 2)" = 0 ]
mkfifo "$work/in2again"
: >"$work/out2"
${in_ns[2]} "$core" remote "$second" $nci $nii "$work/core2" <"$work/in2again" >"$work/out2" 2>&1 &
pids[1]=$!
exec 8>&- 8>"$work/in2again"
check "the core starts again" ready "$work/out2"
ask connect "$second"
check "and is found again" [ "$(word 2)" = 0 ]
ask list "$second"
check "and answers" [ "$(word 2)" = 0 ]

# --- the end --------------------------------------------------------------------------------
printf 'quit\n' >&9
IFS= read -r -t 60 line <&10 || line=""
say "  controller: $line"
wait "${pids[2]}"
check "the controller leaves no thread or descriptor" [ $? -eq 0 ]
for fd in 7 8; do printf 'quit\n' >&$fd; done
wait "${pids[0]}"
status1=$?
wait "${pids[1]}"
status2=$?
say "  remote cores: $(tail -n 1 "$work/out1"); $(tail -n 1 "$work/out2")"
check "the remote cores leave no thread or descriptor" [ $status1 -eq 0 -a $status2 -eq 0 ]

# shellcheck disable=SC2053 # the second argument is a pattern
matches() { [[ $1 == $2 ]]; }
if $wired; then
  kill -TERM "${pids[3]}" "${pids[4]}"
  wait "${pids[3]}" "${pids[4]}"
  link=$(grep -m 1 "^wire" "$work/wire-link.out")
  back=$(grep -m 1 "^wire" "$work/wire-back.out")
  say "  the first core's link: $link"
  say "  its back channel: $back"
  grep '^fault' "$work/wire-link.out" "$work/wire-back.out" | head -n 20
  check "every message on the link is laid out as an NCI message" matches "$link" "* faults=0"
  check "from the controller to the first core and back" \
    matches "$link" "* requester=$controller answerer=$first *"
  check "the hello, device lists, replays, a process start, a save, the lists and the goodbye crossed it" \
    matches "$link" "* codes=1,2,3,4,5,6,7,12,15,18 *"
  check "every notification on the back channel is laid out as one" matches "$back" "* faults=0"
  check "from the first core to the controller" \
    matches "$back" "* codes=2 requester=$first answerer=$controller *"
fi

say "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
