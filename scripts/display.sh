# Sourced by the scripts: with_display <command…> runs the command on the session's display, or,
# where there is none, on an Xvfb display of its own that goes when the command ends.
# Xvfb picks a free display itself and writes its number once it accepts connections, so two runs on
# one machine never share a server and nothing starts before the server is up. It never resets: a
# reset when the last client leaves drops a client that connected meanwhile, unanswered (the game's
# successor connects just as the game leaves).
# The server runs in a process group of its own, so that a Ctrl-C at the terminal, which goes to the
# terminal's foreground process group, reaches the command alone: an X server ends on SIGINT, and a
# game whose display went away in the middle of its own quit ended with Xlib's "X connection broken"
# and exit 1 instead of its goodbye. A process group and not a session: the kernel schedules each
# session as a group of its own, and a new session's first process, on two cores shared with busy
# loops while the game's compile threads ran, waited runnable 20 to 60 s for its first slice (a
# process group in the caller's session, 0.06 s at most). Out of the terminal's reach, the server
# is ended here, also when a Ctrl-C ends the command or the script.
with_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then "$@"; return; fi
  local fifo
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/vey-xvfb.XXXXXX")
  mkfifo "$fifo"
  # perl-base is in every Debian system; bash has no way to start a job in a group of its own
  # short of job control, which would also take the terminal.
  perl -e 'setpgrp(0, 0); exec { $ARGV[0] } @ARGV or die "vey: $ARGV[0]: $!\n"' \
    Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  local xvfb=$!
  # shellcheck disable=SC2064
  trap "kill $xvfb 2>/dev/null" EXIT INT
  local number
  read -r number <"$fifo"
  rm -f "$fifo"
  local rc=0
  if [ -z "$number" ]; then
    echo "vey: Xvfb did not start" >&2
    rc=1
  else
    echo "vey: no display in this session; running on the virtual display :$number"
    DISPLAY=":$number" "$@" || rc=$?
  fi
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  trap - EXIT INT
  return $rc
}
