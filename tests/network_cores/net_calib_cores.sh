#!/usr/bin/env bash
# A network calibration over real cores: a controlling core and two remote cores, each its own
# process with its own data folder, on loopback addresses of their own. The controller links to
# both, the network calibration runs over them and, as neither shows a display, ends with nothing
# collected (error 1) and nothing saved; that run is started without the session's own dialog
# (the front-end run flag clear), so its failure ends it at once. Then
# the second remote core is killed, and the next run fails with the lost link's error while the
# first core goes on answering (the run let it go cleanly); a run in which the user chooses the
# first core alone in the remote-core selection ends the same way without the lost one, and so
# does one over the controlling core itself: those two have the session's dialog, and wait at
# their end report until the user finishes there. The save a run asks at its end is taken by the first
# core and, asked of the lost core, fails. Every core reports at its end that it left no thread
# and no descriptor.
#
# usage: net_calib_cores.sh PATH-OF-lumacore_net_core
set -uo pipefail
core=${1:?the core program}
work=$(mktemp -d /tmp/lw-net-calib-XXXXXX)
# shellcheck source=tests/network_cores/cores.sh
source "$(dirname "${BASH_SOURCE[0]}")/cores.sh"
ask_seconds=90
use_loopback
start_cores

check_started

connect_remotes
ask netcalib -
check "the network calibration over both cores, which show no display, ends with nothing collected" [ "$(word 2)" = exit=1 ]
check "a run without the session's own dialog ends at once, with no end report to answer" \
  [ "$(word 5)" = report=none ]
ask list "$first"
check "the first core still answers after the run" [ "$(word 2)" = 0 ]
ask saveset "$first" hall.lws
check "the first core takes the save the run asks of it" [ "$(word 2)" = 0 ]
# The save is not waited for: the set file appears in the core's data folder once written.
saved=""
for _ in $(seq 600); do
  [ -s "$work/core1/hall.lws" ] && saved=1 && break
  sleep 0.1
done
check "the first core writes its calibration set under the name the run gave" [ -n "$saved" ]

kill -KILL "${pids[1]}"
wait "${pids[1]}" 2>/dev/null
ask netcalib -
check "a run with a core gone fails" [ "$(word 2)" != exit=0 ] && [ -n "$(word 2)" ]
ask list "$first"
check "the first core goes on answering" [ "$(word 2)" = 0 ]
ask saveset "$second" hall.lws
check "a save asked of the lost core reports its failure" [ -n "$(word 2)" ] && [ "$(word 2)" != 0 ]
ask netcalibsel "$first"
check "a run over the core the user chose alone ends with nothing collected" [ "$(word 2)" = exit=1 ]
check "that run waited at its end report (nothing to collect) until the user finished" \
  [ "$(word 5)" = report=19 ]
# This core takes part as the others do: its controller links it to itself.
ask connect "$controller"
check "the controller links to its own core" [ "$(word 2)" = 0 ]
ask netcalibsel "$controller"
check "a run over this core alone ends with nothing collected" [ "$(word 2)" = exit=1 ]
check "that run waited at its end report (nothing to collect) until the user finished" \
  [ "$(word 5)" = report=19 ]

stop_cores 0
