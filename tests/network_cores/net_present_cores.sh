#!/usr/bin/env bash
# A master presenting to a second core: a controlling core and two remote cores, each its own
# process with its own data folder, on loopback addresses of their own; the first remote core's
# displays are those of the virtual rig. The controller links to the first remote core, asks it
# for its network presenter and sends it presentation messages through the network controller:
# each is answered once the remote presenter applied it; one whose count reaches past its end is
# refused and the presenter goes on answering; a display linked and given a white picture shows
# white on the remote core's rig. A presenter of the controller sets up a super compound over the
# second remote core: refused while that core lacks the set, and through that core's part (set,
# network presenter, displays) once the set is there; and over the first remote core once that
# core holds its part of the compound (a display compound over the rig's two displays, taken in
# by the super compound): both displays read, their items asked for and assigned. A presenter
# made by behaviour request presents such a super compound with a white picture, which the first
# remote core's camera sees on both projectors; that core is then ended while the master presents
# (and ends cleanly), and the master goes on presenting on its own display. Every core that stops
# reports at its end that it left no thread and no descriptor.
#
# usage: net_present_cores.sh PATH-OF-lumacore_net_core
set -uo pipefail
core=${1:?the core program}
work=$(mktemp -d /tmp/lw-net-present-XXXXXX)
# shellcheck source=tests/network_cores/cores.sh
source "$(dirname "${BASH_SOURCE[0]}")/cores.sh"
# The rig's displays are windows of an X server of this test's own.
use_x_server
first_mode=rig-remote
use_loopback
start_cores

check_started

ask connect "$first"
check "the controller links to $first" [ "$(word 2)" = 0 ]
ask present "$first"
check "the remote core makes its network presenter" [ "$(word 2)" = 0 ]
check "an empty message is answered once applied" [ "$(word 3)" = 0 ]
check "a count past the message's end is refused" [ "$(word 4)" != 0 ] && [ -n "$(word 4)" ]
check "the presenter goes on answering" [ "$(word 5)" = 0 ]
check "a link request is taken" [ "$(word 6)" = 0 ]

# The master's picture on the remote core's second display.
ask white "$first" 1
check "the display is linked and given its picture" [ "$(word 2) $(word 3) $(word 4)" = "0 0 0" ]
ask_first 'shows 1' shows 1
check "the remote core's display shows the master's picture" [ "$answer" = "shows 1 yes" ]

# A presenter here sets up a super compound that spans this core and the second remote core:
# it links that core, reads its compounds, registers in its mirror and asks it to load the set,
# waited for there; that core has no such set, and its refusal takes the set-up back to rest
# before any network presenter is asked for.
ask superpresent "$second" hall.lws
# The compound spans two cores besides this one: each is linked and listed (steps 2 to 4).
check "the set-up links, lists, registers and waits for the set's load there" \
  [ "$(word 2)" = "2,3,4,2,3,4,5,6,7,1" ]
check "the refused load takes the set-up back to rest" \
  [ "$(word 3) $(word 4)" = "error=48 presenter=0" ]
check "letting the core go leaves no node" [ "$(word 5) $(word 6)" = "teardown=1 nodes=0" ]

# With this core's set (the compound in it) saved into that core's folder the load succeeds;
# a network presenter is started there, its display list read and the compound's displays there
# (none but the compound's own entry) taken and assigned; the set-up then goes on to this core's
# own displays, of which this core has none: back to rest with no step failing, and the core let
# go.
ask superpresent "$second" hall.lws "$work/core2/hall.lws"
check "the set loaded there, a network presenter is started there" \
  [ "$(word 2 | cut -d, -f1-12)" = "2,3,4,2,3,4,5,6,7,8,9,10" ] && [ "$(word 4)" = presenter=1 ]
check "the set-up passes that core's displays and ends at this core's own" \
  [ "$(word 2 | cut -d, -f13-)" = "11,12,8,9,10,11,12,13,14,15,16,17,1" ] && \
  [ "$(word 3) $(word 7)" = "error=0 displays=0" ]
check "letting the core go again leaves no node" [ "$(word 5) $(word 6)" = "teardown=1 nodes=0" ]

# The first remote core holds its part of a super compound made from this core, as a network
# calibration leaves it: a display compound over its two displays and the super compound that
# takes it in, of the set's creation time. The presenter's set-up there needs no load, starts a
# network presenter, reads both displays, asks for each display's calibration item and assigns
# the displays to that network presenter; a refused assignment would end the set-up with 48.
# This core has no display of the compound; the set-up then needs a source, which this presenter
# has not: back to rest, and the core let go.
ask supercompound "$first" hall.lws
check "the first remote core takes its display compound and the super compound" \
  [ "$(word 2) $(word 3) $(word 4)" = "0 0 displays=2" ]
ask superpresent "$first" hall.lws
check "the set-up there loads nothing and starts a network presenter" \
  [ "$(word 2 | cut -d, -f1-10)" = "2,3,4,2,3,4,5,6,7,8" ] && \
  [ "$(word 4) $(word 8)" = "presenter=1 loading=0" ]
# Each of the two displays' calibration items is read (steps 10 and 11 twice), then assigned.
check "both displays there are read, their items asked for and assigned" \
  [ "$(word 2 | cut -d, -f11-)" = "9,10,11,10,11,12,8,9,10,11,10,11,12,13,14,15,16,17,1" ] && \
  [ "$(word 3) $(word 7)" = "error=0 displays=2" ]
check "letting the first remote core go leaves no node" [ "$(word 5) $(word 6)" = "teardown=1 nodes=0" ]

# A presenter made as the front end asks for it, on a super compound that holds a display
# compound over this core's own display besides the first remote core's part: the super
# compound chosen through the presenter's interaction starts the run, which passes the other
# core's displays and this core's own, binds its playlist and starts the network correction:
# the presenter presents (a step only the network correction's start leads to).
ask superagent "$first" hall.lws
check "the presenter presents the super compound" [ "$(word 3) $(word 4)" = "presenting=1 mode=4" ]

# The master's picture: the presenter plays a white picture, whose frames the network correction
# sends the first remote core's network presenter for the super compound there; that core's
# displays, opened in the super compound's content, show it, and its camera sees both lit. (The
# second display is the one the earlier network presenter showed white, handed over to the super
# compound's presenter.)
ask superplay
check "the presenter takes a playlist of a white picture" [ "$(word 1) $(word 2)" = "0 0" ]
for projector in 0 1; do
  ask_first "sees $projector " sees "$projector"
  check "the first remote core's camera sees the master's picture on projector $projector" \
    [ "${answer% *}" = "sees $projector yes" ]
done

# The first remote core is told to end (its input closed) while the master presents: it ends,
# leaving no thread and no descriptor, and the master goes on presenting on this core's own
# displays. One that does not end within a minute is ended by its id.
exec 7>&-
for _ in $(seq 600); do kill -0 "${pids[0]}" 2>/dev/null || break; sleep 0.1; done
kill -0 "${pids[0]}" 2>/dev/null && kill -KILL "${pids[0]}"
wait "${pids[0]}"
check "the first remote core stops cleanly while the master presents" [ $? -eq 0 ]
ask superplay
check "the presenter takes the picture again" [ "$(word 2)" = 0 ]
ask afterloss "$first"
check "the master notices that the first remote core went away" [ "$(word 2)" = lost=1 ]
check "the master goes on presenting on its own displays" \
  [ "$(word 3)" = step=26 ] && [ "$(word 4)" != own=0 ]

# The second remote core goes on answering after the presenter let it go.
ask connect "$second"
check "the controller links to $second" [ "$(word 2)" = 0 ]

stop_cores 1
