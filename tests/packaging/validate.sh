#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo as desktops and software
# centres will read them.
#   validate.sh desktop FILE | metainfo FILE
# Exits 77 (skipped) when the validator is not installed.
set -euo pipefail
kind=$1 file=$2
case "$kind" in
  desktop)
    command -v desktop-file-validate >/dev/null || { echo "desktop-file-validate is not installed"; exit 77; }
    out=$(desktop-file-validate "$file" 2>&1) || { echo "$out"; exit 1; }
    # It also prints hints without failing; we want none.
    [ -z "$out" ] || { echo "$out"; exit 1; }
    ;;
  metainfo)
    command -v appstreamcli >/dev/null || { echo "appstreamcli is not installed"; exit 77; }
    appstreamcli validate --no-net --explain "$file"
    ;;
  *)
    echo "usage: validate.sh desktop|metainfo FILE" >&2
    exit 2
    ;;
esac
