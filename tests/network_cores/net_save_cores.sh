#!/usr/bin/env bash
# Saving calibration sets on remote cores that are their own processes: each core already holds
# a set under the name the save asks for. The first core replaces it whole; the second may write
# no file larger than 640 bytes (more than it writes before its save, in the runtime folder's
# small message-names file; less than an empty calibration set, some 740 bytes), so the system
# ends it in the middle of its save, at the write that passes the limit: the save a network
# calibration asks of every core at its end. Its old set stays as it was, no part of the new one
# is left, and the controller reports that core, and only that core, as failed.
#
# usage: net_save_cores.sh PATH-OF-lumacore_net_core
set -uo pipefail
core=${1:?the core program}
work=$(mktemp -d /tmp/lw-net-save-XXXXXX)
# shellcheck source=tests/network_cores/cores.sh
source "$(dirname "${BASH_SOURCE[0]}")/cores.sh"
use_loopback
second_file_limit=640
start_cores
check_started

old="the set saved before"
for i in 1 2; do printf '%s\n' "$old" >"$work/core$i/hall.lws"; done
connect_remotes

# Only files other than the set and the folders the core keeps.
strays() { find "$1" -maxdepth 1 -type f ! -name hall.lws | wc -l; }

ask saveset "$first" hall.lws
check "the first core takes the save" [ "$(word 2)" = 0 ]
replaced=""
for _ in $(seq 600); do
  if ! cmp -s -n ${#old} <(printf '%s' "$old") "$work/core1/hall.lws" &&
    [ "$(strays "$work/core1")" = 0 ]; then
    replaced=1
    break
  fi
  sleep 0.1
done
check "the first core replaces its old set with the new one, and leaves nothing beside it" \
  [ -n "$replaced" ]
check "the first core's new set is larger than what the second core may write" \
  [ "$(stat -c %s "$work/core1/hall.lws")" -gt "$second_file_limit" ]

# The save a network calibration asks of each core at its end, under the super set's name (a run
# over cores that show no display collects nothing and saves nothing, so the saves are asked
# here as the run asks them); the second core is ended in the middle of its save. Each core
# answers its save before it writes.
ask saveset "$first" run.lws
first_end=$(word 2)
ask saveset "$second" run.lws
run_end=$(word 2)
# A core the run never brought to its save is not waited for without end.
for _ in $(seq 600); do
  kill -0 "${pids[1]}" 2>/dev/null || break
  sleep 0.1
done
kill -KILL "${pids[1]}" 2>/dev/null
wait "${pids[1]}"
status=$?
check "the second core is ended in the middle of its save (SIGXFSZ, status $status)" [ "$status" -eq 153 ]
check "both saves were handed over before the cores wrote ($first_end, $run_end)" \
  [ "$first_end" = 0 ] && [ -n "$run_end" ]
check "the second core's old set is kept as it was" [ "$(cat "$work/core2/hall.lws")" = "$old" ]
# (The hidden temporary the killed core wrote into is left; nothing is under a set's name.)
check "no part of the second core's new set is left under a set's name" \
  [ "$(find "$work/core2" -maxdepth 1 -type f -name '*.lws' ! -name '.*' ! -name hall.lws | wc -l)" = 0 ]
# The run ends with the second core's loss, whether or not the first core's save is done yet.
run_set=""
for _ in $(seq 600); do
  if [ "$(strays "$work/core1")" = 1 ] &&
    [ "$(find "$work/core1" -maxdepth 1 -type f -name '*.lws' ! -name '.*' ! -name hall.lws | wc -l)" = 1 ]; then
    run_set=1
    break
  fi
  sleep 0.1
done
check "the first core writes the run's set beside its old one, and nothing else" [ -n "$run_set" ]

ask list "$second"
check "the controller reports the second core as failed" [ -n "$(word 2)" ] && [ "$(word 2)" != 0 ]
ask list "$first"
check "the controller reports the first core as answering" [ "$(word 2)" = 0 ]
ask saveset "$second" hall.lws
check "a save asked of the failed core reports its failure" [ -n "$(word 2)" ] && [ "$(word 2)" != 0 ]

stop_cores 0
