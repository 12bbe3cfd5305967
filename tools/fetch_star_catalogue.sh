#!/usr/bin/env bash
# Puts the Bright Star Catalogue's text (declination, right ascension and magnitude of
# the 9,100 naked-eye stars) at OUTFILE for the data generator. It comes from the
# distribution's xplanet package: an installed copy when there is one, else the package
# fetched with `apt-get download` and unpacked with `dpkg-deb -x` beside OUTFILE, never
# installed and never run. When neither can be had OUTFILE is left empty and a message
# says so: the data then holds no star catalogue and the game shows a generated star
# field. Delete OUTFILE to try again.
#
# Usage: tools/fetch_star_catalogue.sh OUTFILE
set -uo pipefail
out="$1"
installed=/usr/share/xplanet/stars/BSC
work="$(dirname "$out")/xplanet-package"
mkdir -p "$(dirname "$out")"

if [[ -s "$installed" ]]; then
  cp "$installed" "$out" && echo "star catalogue: $installed" && exit 0
fi
rm -rf "$work"
mkdir -p "$work"
deb=""
if (cd "$work" && apt-get download -q xplanet >"$work/apt.log" 2>&1); then
  deb="$(ls "$work"/xplanet_*.deb 2>/dev/null | head -n 1)"
fi
if [[ -n "$deb" ]] && dpkg-deb -x "$deb" "$work/root" && [[ -s "$work/root$installed" ]]; then
  cp "$work/root$installed" "$out"
  echo "star catalogue: the Bright Star Catalogue from $(basename "$deb")"
else
  : >"$out"
  echo "star catalogue: the xplanet package could not be fetched (apt-get download xplanet," \
       "see $work/apt.log); the game will show a generated star field. Delete $out to try again." >&2
fi
exit 0
