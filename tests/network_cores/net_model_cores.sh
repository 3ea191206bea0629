#!/usr/bin/env bash
# A 3D-model treatment over a second core: a controlling core and two remote cores, each its own
# process with its own data folder, on loopback addresses of their own; the controller and the
# first remote core each run the virtual rig (the same default rig). The controller treats a
# network set whose displays are the first remote core's: its own set holds the super compound
# whose display table names that core and its set, that core's set (saved in its folder) the
# display compound over its two displays and their records, and the display pose files beside
# the controller's set the poses the rig gives its projectors. The treating session links the
# core, has it load its set, assembles the two parts, renders on the controller's model view
# output and computes each display's mesh on the model, which is held against the rig's truth.
# Every core reports at its end that it left no thread and no descriptor.
#
# usage: net_model_cores.sh PATH-OF-lumacore_net_core
set -uo pipefail
core=${1:?the core program}
work=$(mktemp -d /tmp/lw-net-model-XXXXXX)
# shellcheck source=tests/network_cores/cores.sh
source "$(dirname "${BASH_SOURCE[0]}")/cores.sh"
# shellcheck source=scripts/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"
# The model view output and the rig's displays are windows of an X server of this test's own.
unset DISPLAY
lw_start_xvfb || exit 1
trap 'cleanup; kill "$LW_XVFB_PID" 2>/dev/null || true' EXIT
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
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

stop_cores 0 1
