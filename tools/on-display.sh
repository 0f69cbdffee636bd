#!/usr/bin/env bash
# Runs a command on the current X display, or under xvfb-run when there is
# none (or with --xvfb). --server-args gives the X server's arguments
# (default: one 1280 x 1024 screen of 24 bits, never reset: a server that
# resets when its last client leaves refuses the next one meanwhile, which
# failed a test now and then when many start and end at once).
#
#   tools/on-display.sh [--xvfb] [--server-args ARGS] COMMAND [ARG...]
set -euo pipefail
force=0
server_args="-screen 0 1280x1024x24 -noreset"
while [ $# -gt 0 ]; do
  case $1 in
    --xvfb) force=1; shift ;;
    --server-args) server_args=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--xvfb] [--server-args ARGS] COMMAND [ARG...]" >&2; exit 2; }
if [ "$force" = 1 ] || [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "$server_args" "$@"
fi
exec "$@"
