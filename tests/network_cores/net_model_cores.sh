#!/usr/bin/env bash
# A 3D-model treatment over a second core: a controlling core and two remote cores, each its own
# process with its own data folder, on loopback addresses of their own; the controller and the
# first remote core each run the virtual rig (the same default rig). The controller treats a
# network set whose displays are the first remote core's: its own set holds the super compound
# whose display table names that core and its set, that core's set (saved in its folder) the
# display compound over its two displays and their records, and the display pose files beside
# the controller's set the poses the rig gives its projectors. The treating session links the
# core, has it load its set, assembles the two parts, renders on the controller's model view
# output and computes each display's mesh on the model, which is held against the rig's truth;
# then computes again onto a model of the rig's wall named by a content space, and the texture
# coordinates that reach the remote core's records are held against its rig; last the remote
# core is killed and the treatment computes once more.
# Every core reports at its end that it left no thread and no descriptor.
#
# usage: net_model_cores.sh PATH-OF-lumacore_net_core
set -uo pipefail
core=${1:?the core program}
work=$(mktemp -d /tmp/lw-net-model-XXXXXX)
# shellcheck source=tests/network_cores/cores.sh
source "$(dirname "${BASH_SOURCE[0]}")/cores.sh"
# The model view output and the rig's displays are windows of an X server of this test's own.
use_x_server
first_mode=rig-remote
controller_mode=rig-controller
use_loopback
start_cores
ask_seconds=240

check_started

ask connect "$first"
check "the controller links to $first" [ "$(word 2)" = 0 ]

# The figures: "meshK=RMS/WORST/COMPARED" in mm.
mesh_within() { # field, largest RMS in mm
  local figures rms compared
  figures=$(tr ' ' '\n' <<<"$answer" | sed -n "s/^$1=//p")
  IFS=/ read -r rms _ compared <<<"$figures"
  [ -n "$rms" ] && [ "${compared:--1}" -gt 0 ] && awk -v r="$rms" -v m="$2" 'BEGIN { exit !(r < m) }'
}
ask modeltreat "$first" "$work/core0/hall.lws" "$work/core1/hall.lws"
check "the treatment assembles that core's two displays and computes without an error" \
  [ "$(word 2) $(word 3) $(word 5)" = "displays=2 exit=0 error=0" ]
check "display 1's mesh lies on the rig's lit points (within 2 mm RMS)" mesh_within mesh1 2
check "display 2's mesh lies on the rig's lit points (within 2 mm RMS)" mesh_within mesh2 2
check "each display's mesh and mask are written beside its pose file" \
  [ -s "$work/core0/hall/DisplayPose1.dpp.mesh" ] && [ -s "$work/core0/hall/DisplayPose2.dpp.mask" ]

# The same treatment computed again onto a model of the rig's wall with texture coordinates,
# named by a content space, as the model selection asks it: each display's mesh against the rig
# in mm and in the content space's pixels (0.5 a mm), and the texture coordinates that reach the
# first remote core's records, against the rig, and the blends that reach the nodes of that
# core's display compound (the member of the set's super compound that holds its displays).
content_within() { # field, largest RMS in content pixels
  local figures rms
  figures=$(tr ' ' '\n' <<<"$answer" | sed -n "s/^$1=//p")
  IFS=/ read -r rms _ <<<"$figures"
  [ -n "$rms" ] && awk -v r="$rms" -v m="$2" 'BEGIN { exit !(r >= 0 && r < m) }'
}
ask modelspace "$first" "$work/core0/hall.lws"
check "the treatment computes onto the wall's model without an error" \
  [ "$(word 2) $(word 4)" = "exit=0 error=0" ]
check "display 1's mesh on the wall's model lies on the rig's lit points (2 mm RMS)" mesh_within mesh1 2
check "display 2's mesh on the wall's model lies on the rig's lit points (2 mm RMS)" mesh_within mesh2 2
check "display 1's mesh is where the content space says (1 content px RMS)" content_within content1 1
check "display 2's mesh is where the content space says (1 content px RMS)" content_within content2 1
ask_first treated treated "$work/core0/hall/"
check "the remote core holds both treated displays" [ "$(word 2)" = displays=2 ]
texture_within() { # field, largest RMS in content pixels, fewest pixels compared
  local figures rms compared
  figures=$(tr ' ' '\n' <<<"$answer" | sed -n "s/^$1=//p")
  IFS=/ read -r rms _ compared <<<"$figures"
  [ -n "$rms" ] && [ "${compared:--1}" -ge "$3" ] &&
    awk -v r="$rms" -v m="$2" 'BEGIN { exit !(r >= 0 && r < m) }'
}
check "display 1's texture coordinates reach its record, as the rig lights it (1 content px RMS)" \
  texture_within texture1 1 1000000
check "display 2's texture coordinates reach its record, as the rig lights it (1 content px RMS)" \
  texture_within texture2 1 1000000
# "blend=MEAN/WORST/COMPARED/RAMPED alone=WORST/COMPARED": the two nodes' weights added where
# both projectors light a point of the wall's model, and a node's weight where its projector
# alone lights it, each against 1 (the blend test of the computation on its own: a mean within
# 0.02, no pixel off by 0.1, most of the overlap on the ramp, the lone weights 1).
blends_add_up() {
  local figures mean worst compared ramped alone lone
  figures=$(tr ' ' '\n' <<<"$answer" | sed -n "s/^blend=//p")
  IFS=/ read -r mean worst compared ramped <<<"$figures"
  figures=$(tr ' ' '\n' <<<"$answer" | sed -n "s/^alone=//p")
  IFS=/ read -r alone lone <<<"$figures"
  [ -n "$mean" ] && [ -n "$alone" ] && [ "${compared:--1}" -gt 1000 ] && [ "${lone:--1}" -gt 1000 ] &&
    awk -v m="$mean" -v w="$worst" -v c="$compared" -v r="$ramped" -v a="$alone" \
      'BEGIN { exit !(m >= 0 && m < 0.02 && w >= 0 && w < 0.1 && r > c / 2 && a >= 0 && a < 1e-4) }'
}
check "the two displays' blends on the remote core add up to one where both light the wall" \
  blends_add_up
# The figures: "sentK=WORST/COMPARED", display K's weights on the remote core against the
# picture the treatment kept of the blend it sent (8 bits: within 1/255).
sent_within() { # field
  local figures worst compared
  figures=$(tr ' ' '\n' <<<"$answer" | sed -n "s/^$1=//p")
  IFS=/ read -r worst compared <<<"$figures"
  [ -n "$worst" ] && [ "${compared:--1}" -gt 0 ] &&
    awk -v w="$worst" 'BEGIN { exit !(w >= 0 && w <= 1.01 / 255) }'
}
check "display 1's node holds the blend the treatment computed for it" sent_within sent1
check "display 2's node holds the blend the treatment computed for it" sent_within sent2

# The remote core ends without a word (killed) while the treatment waits in its model selection:
# the next computation, whose maps go to that core, neither hangs nor takes the controller down;
# the treatment is back in its model selection when it is done (the reply to a map the core
# never took ends the computation there), and the controller stops cleanly after.
kill -KILL "${pids[0]}"
wait "${pids[0]}" 2>/dev/null
ask modelspace "$first" "$work/core0/hall.lws"
check "a treatment whose remote core is gone comes back to its model selection" \
  [ "$(word 2) $(word 3)" = "exit=0 step=13" ]

stop_cores 1
