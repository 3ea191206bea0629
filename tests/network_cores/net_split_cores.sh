#!/usr/bin/env bash
# One virtual rig split over real cores, as projectors hang off several PCs: four projectors
# 2 x 2 on a wall, the first remote core serving the top two, the second the bottom two, and the
# controlling core none of them but the camera that sees the whole wall. Each core is its own
# process on a loopback address of its own; the frames the remote cores' displays present reach
# the controller's camera through the rig's shared directory. The controller shows a display of
# each remote core white and its camera sees that projector lit and not the others. Every core
# reports at its end that it left no thread and no descriptor.
#
# usage: net_split_cores.sh PATH-OF-lumacore_net_core
set -uo pipefail
core=${1:?the core program}
work=$(mktemp -d /tmp/lw-net-split-XXXXXX)
# shellcheck source=tests/network_cores/cores.sh
source "$(dirname "${BASH_SOURCE[0]}")/cores.sh"
# The rig's displays are windows of an X server of this test's own.
use_x_server
use_split_rig
use_loopback
start_cores

check_started

connect_remotes
for remote in "$first" "$second"; do
  ask present "$remote"
  check "$remote makes its network presenter" [ "$(word 2)" = 0 ]
done
# A few camera frames are enough to see what was presented before.
ask sees 0 5
check "before anything is shown the controller's camera sees the top left projector dark" \
  [ "$(word 2)" = no ]
# The first remote core's second display is the top right projector, the second core's first
# display the bottom left one.
ask white "$first" 1
check "the first core's display is linked and given its picture" \
  [ "$(word 2) $(word 3) $(word 4)" = "0 0 0" ]
ask sees 1
check "the controller's camera sees the top right projector the first core presents" \
  [ "$(word 2)" = yes ]
ask white "$second" 0
check "the second core's display is linked and given its picture" \
  [ "$(word 2) $(word 3) $(word 4)" = "0 0 0" ]
ask sees 2
check "the controller's camera sees the bottom left projector the second core presents" \
  [ "$(word 2)" = yes ]
check "the remote cores hand their frames over through the rig's directory" \
  [ -s "$work/rig/projector-2.frame" ] && [ -s "$work/rig/projector-3.frame" ]
ask sees 3 5
check "the bottom right projector nobody showed stays dark" [ "$(word 2)" = no ]
ask sees 0 5
check "the first core's other projector stays dark" [ "$(word 2)" = no ]

stop_cores 0 1
