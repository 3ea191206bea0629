# Sourced by the network core tests: the checks' counts, the clean-up, the network the three
# cores run on (network namespaces joined by a bridge, or addresses of their own on loopback),
# the three cores' start and the controller's command line.
# Expects core (the core program) and work (a fresh folder) to be set; sets trap cleanup EXIT.
# shellcheck shell=bash
cores_dir=$(dirname "${BASH_SOURCE[0]}")
passed=0
failed=0
pids=()
links=()
namespaces=()
groups=()
in_ns=("" "" "")
ask_seconds=60
# The cores see no display of the caller's: with one, a remote core would offer it to the network
# calibration and calibrate it without a camera. A test whose cores present starts an X server
# of its own after this.
unset DISPLAY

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
  for group in "${groups[@]}"; do kill -- "-$group" 2>/dev/null; done
  for file in "$work"/*.vde.pid; do [[ -f $file ]] && kill "$(cat "$file")" 2>/dev/null; done
  for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null; done
  for link in "${links[@]}"; do ip link del "$link" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# An X server of the test's own for the cores' windows (the rig's displays, the model view output),
# ended with the cores' clean-up; drawing in software.
use_x_server() {
  # shellcheck source=scripts/xvfb.sh
  source "$cores_dir/../../scripts/xvfb.sh"
  lw_start_xvfb || exit 1
  # The server's start replaced the clean-up's trap.
  trap 'cleanup; kill "$LW_XVFB_PID" 2>/dev/null || true' EXIT
  export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
}

# One virtual rig split over the cores, as projectors hang off several PCs: four projectors 2 x 2
# on a wall, the first remote core serving the top two, the second the bottom two, the controlling
# core none of them; the frames the remote cores present reach the others through the rig's
# shared directory.
use_split_rig() {
  mkdir -p "$work/rig"
  export LW_RIG="$cores_dir/../multi_calibration/four_projectors_2x2_rig.xml" LW_RIG_SHARE="$work/rig"
  first_mode=rig-remote first_env=LW_RIG_SERVES=1,2
  second_mode=rig-remote second_env=LW_RIG_SERVES=3,4
  controller_mode=rig-controller controller_env=LW_RIG_SERVES=
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The three cores on loopback addresses of their own. Loopback is shared with everything else on
# this machine: ports the system gives.
use_loopback() {
  mode=loopback
  addresses=(127.0.0.1 127.0.0.2 127.0.0.3)
  in_ns=("" "" "")
  nci=$(free_port)
  nii=$(free_port)
}

# Each core in a network namespace of its own (named after $tag), the three joined by a bridge,
# on the ports nci and nii; fails (and makes nothing) where the first namespace cannot be made.
use_namespaces() {
  ip netns add "${tag}n0" 2>/dev/null || return 1
  namespaces+=("${tag}n0")
  mode=namespaces
  addresses=(10.159.59.1 10.159.59.2 10.159.59.3)
  ip link add "${tag}br" type bridge && links+=("${tag}br") && ip link set "${tag}br" up
  local i ns
  for i in 0 1 2; do
    ns=${tag}n$i
    [[ $i -gt 0 ]] && ip netns add "$ns" && namespaces+=("$ns")
    ip link add "${tag}v$i" type veth peer name "${tag}p$i" && links+=("${tag}v$i")
    ip link set "${tag}p$i" netns "$ns"
    ip -n "$ns" addr add "${addresses[$i]}/24" dev "${tag}p$i"
    ip -n "$ns" link set "${tag}p$i" up
    ip -n "$ns" link set lo up
    ip link set "${tag}v$i" master "${tag}br" up
    in_ns[$i]="ip netns exec $ns"
  done
}

# In namespaces, the first remote core's link through a hub and a wire filter that delays it by
# $1 ms each way (vde_switch and wirefilter); fails (and delays nothing) without them.
delay_first_link() {
  [[ $mode = namespaces ]] && command -v vde_switch >/dev/null && command -v wirefilter >/dev/null ||
    return 1
  ip link add "${tag}d1" type bridge && links+=("${tag}d1") && ip link set "${tag}d1" up
  ip link set "${tag}v1" master "${tag}d1"
  for tap in A B; do ip tuntap add "${tag}$tap" mode tap && links+=("${tag}$tap"); done
  ip link set "${tag}A" master "${tag}d1" up
  ip link set "${tag}B" master "${tag}br" up
  # The hub and the filter keep none of the cores' inputs or the controller's output open (a
  # delay set up after the cores started would otherwise hold them): each core ends at the end of
  # its own input.
  vde_switch --daemon --hub --tap "${tag}A" --sock "$work/hub" --pidfile "$work/hub.vde.pid" \
    </dev/null >"$work/hub.log" 2>&1 7>&- 8>&- 9>&- 10<&-
  setsid -f sh -c "echo \$\$ >'$work/filter.pid'; sleep infinity | wirefilter -v '$work/hub:tap://${tag}B' -d $1" \
    </dev/null >"$work/filter.log" 2>&1 7>&- 8>&- 9>&- 10<&-
  for _ in $(seq 50); do [[ -s $work/filter.pid ]] && break; sleep 0.1; done
  groups+=("$(cat "$work/filter.pid")")
  for _ in $(seq 50); do grep -q starting "$work/filter.log" && break; sleep 0.1; done
}

# The two remote cores and the controller on addresses 1, 2 and 0; the remote cores' input on
# descriptors 7 and 8, the controller's on 9 and its output on 10. No core keeps another core's
# input open: each remote core ends when its own descriptor is closed. first_mode, when set, is the
# first remote core's mode (rig-remote: the displays of the virtual rig), second_mode and
# controller_mode the others'; first_env, second_env and controller_env settings of each core's
# environment (NAME=VALUE words); second_file_limit, when set, the largest file in bytes the
# second remote core may write (a larger write ends it).
start_cores() {
  controller=${addresses[0]}
  first=${addresses[1]}
  second=${addresses[2]}
  local i
  for i in 0 1 2; do
    mkdir -p "$work/core$i"
    mkfifo "$work/in$i"
  done
  mkfifo "$work/out0"
  ${in_ns[1]} env ${first_env-} "$core" "${first_mode:-remote}" "$first" "$nci" "$nii" \
    "$work/core1" <"$work/in1" >"$work/out1" 2>&1 &
  pids+=($!)
  exec 7>"$work/in1"
  ${in_ns[2]} ${second_file_limit:+prlimit --fsize="$second_file_limit"} env ${second_env-} \
    "$core" "${second_mode:-remote}" "$second" \
    "$nci" "$nii" "$work/core2" <"$work/in2" >"$work/out2" 2>&1 7>&- &
  pids+=($!)
  exec 8>"$work/in2"
  ${in_ns[0]} env ${controller_env-} "$core" "${controller_mode:-controller}" "$controller" \
    "$nci" "$nii" "$work/core0" <"$work/in0" >"$work/out0" 2>&1 7>&- 8>&- &
  pids+=($!)
  exec 9>"$work/in0" 10<"$work/out0"
}

# The controller linked to both remote cores.
connect_remotes() {
  local remote
  for remote in "$first" "$second"; do
    ask connect "$remote"
    check "the controller links to $remote" [ "$(word 2)" = 0 ]
  done
}

# A command to the first remote core on its input: the first line of its output that starts with
# $1, in answer (empty when none came within 60 s).
ask_first() {
  local start=$1
  shift
  printf '%s\n' "$*" >&7
  answer=""
  for _ in $(seq 600); do
    answer=$(grep -m1 "^$start" "$work/out1" 2>/dev/null) && break
    sleep 0.1
  done
  say "  > $* (on $first) : $answer"
}

# One command to the controller: its answer line (empty when none came within ask_seconds).
answer=""
ask() {
  answer=""
  printf '%s\n' "$*" >&9
  IFS= read -r -t "$ask_seconds" answer <&10 || answer=""
  say "  > $* : $answer"
}
word() { # the answer's field number $1
  local fields
  read -r -a fields <<<"$answer"
  printf '%s' "${fields[$1]:-}"
}
ready() {
  for _ in $(seq 200); do grep -q '^ready' "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
# Whether the rig-remote core whose output is $1 showed its front end the display configuration,
# and only once (its front end prints each interaction it is shown; waited for, bounded).
shown_display_configuration() {
  local shown=0
  for _ in $(seq 200); do
    shown=$(grep -c 'display configuration (type 2' "$1" 2>/dev/null)
    [[ $shown -gt 0 ]] && break
    sleep 0.1
  done
  [[ $shown -eq 1 ]]
}

# The three cores have started. A core opens its display configuration once, as it starts, to
# the front-end window its start record names: a rig-remote core's front end is shown it on
# every start.
check_started() {
  local line
  IFS= read -r -t 60 line <&10 || line=""
  check "the controller starts" [ "$line" = "ready $controller" ]
  check "the first remote core starts" ready "$work/out1"
  check "the second remote core starts" ready "$work/out2"
  if [[ ${first_mode-} = rig-remote ]]; then
    check "the first remote core shows its front end the display configuration once" \
      shown_display_configuration "$work/out1"
  fi
  if [[ ${second_mode-} = rig-remote ]]; then
    check "the second remote core shows its front end the display configuration once" \
      shown_display_configuration "$work/out2"
  fi
}

# Whether the core $1 (a child of this shell) ends within $2 seconds: its exit status, or 124
# with its threads' stacks on the output (where gdb is at hand) when it is still running then.
stopped_within() {
  local pid=$1 state
  for _ in $(seq $(($2 * 10))); do
    state=$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null) || break
    [[ $state = Z ]] && break
    sleep 0.1
  done
  if [[ -n $state && $state != Z ]]; then
    say "core $pid still runs after $2 s:"
    command -v gdb >/dev/null && gdb -p "$pid" -batch -ex 'thread apply all bt' 2>/dev/null
    return 124
  fi
  wait "$pid"
}

# The end of a test: the controller told to quit (it reports that it left no thread and no
# descriptor), then the remote cores given by index (0 the first, 1 the second) let go and
# waited for; the counts said. Its status is the test's.
stop_cores() {
  local line i fd
  local names=(first second)
  printf 'quit\n' >&9
  IFS= read -r -t 60 line <&10 || line=""
  check "the controller leaves no thread or descriptor" grep -q '^stopped' <<<"$line"
  wait "${pids[2]}"
  check "the controller's exit status is 0" [ $? -eq 0 ]
  for i in "$@"; do
    fd=$((7 + i))
    exec {fd}>&-
  done
  for i in "$@"; do
    stopped_within "${pids[$i]}" 120
    check "the ${names[$i]} remote core stops cleanly within 120 s" [ $? -eq 0 ]
  done
  say "passed=$passed failed=$failed"
  [ "$failed" -eq 0 ]
}
