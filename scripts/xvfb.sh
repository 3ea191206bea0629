# Sourced by scripts/run (and by a shell that runs a display test program by hand): starts an Xvfb
# server for this shell when none is reachable, exports DISPLAY, and stops the server when the
# shell exits. CTest gives each display test a server of its own (tests/test_guard).
lw_start_xvfb() {
  if [[ -n "${DISPLAY:-}" ]] && [[ -S "/tmp/.X11-unix/X${DISPLAY#:}" ]]; then
    return 0
  fi
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  LW_XVFB_PID=$!
  local number
  if ! read -r -t 30 number <"$fifo"; then
    rm -f "$fifo"
    echo "Xvfb did not start" >&2
    return 1
  fi
  rm -f "$fifo"
  export DISPLAY=":$number"
  # The server is gone before the shell is: nothing it started outlives it.
  trap 'kill "$LW_XVFB_PID" 2>/dev/null && wait "$LW_XVFB_PID" 2>/dev/null; true' EXIT
}
