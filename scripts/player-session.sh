# What scripts/run-player decides about a player session, as functions that
# a test can run on a scratch root:
#   . scripts/player-session.sh
#   check_run_seconds "$HALYARD_RUN_SECONDS" || exit 2
#   board_up QVBOARD      # loads the board of $HALYARD_ROOT unless one is
#   ...                   # loaded, and remembers that it did
#   board_down QVBOARD    # unloads it only when board_up loaded it

# A run time is a positive number of seconds (as sleep takes it, without a
# unit); empty means none. Refused with a message on standard error.
check_run_seconds() {
  local value=$1
  [ -z "$value" ] && return 0
  if [[ "$value" =~ ^[0-9]+(\.[0-9]+)?$ ]] && [[ "$value" =~ [1-9] ]]; then
    return 0
  fi
  echo "run-player: HALYARD_RUN_SECONDS must be a positive number of seconds, not '$value'" >&2
  return 1
}

board_loaded_here=0

board_up() {
  local qvboard=$1
  if ! "$qvboard" status >/dev/null 2>&1; then
    "$qvboard" load || return
    board_loaded_here=1
  fi
}

# A board that was loaded before this session (by hand, or by a run-player
# whose player still plays) is not this session's to take away.
board_down() {
  local qvboard=$1
  if [ "$board_loaded_here" = 1 ]; then
    "$qvboard" unload >/dev/null 2>&1 || true
    board_loaded_here=0
  fi
}
