#!/usr/bin/env bash
# Makes the README's screenshot, docs/report.png: the page of the bundled examples as the
# project's own command writes it (`comparison_summary report examples`), rendered by headless
# chromium at a window size that shows the first family's charts.
# usage: tools/make_readme_screenshot.sh [WIDTH,HEIGHT]   (default 1100,1300)
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-1100,1300}
cmake --preset release >/dev/null
cmake --build --preset release -j8 --target comparison_summary >/dev/null
browser=$(command -v chromium || echo /usr/bin/chromium)
[ -x "$browser" ] || { echo "make_readme_screenshot.sh: chromium is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/release/comparison_summary/comparison_summary report examples -o "$work/report.html"
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
"$browser" --headless --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync "--user-data-dir=$work/profile" "${sandbox[@]}" \
    --hide-scrollbars "--window-size=$size" "--screenshot=$work/report.png" \
    "file://$work/report.html" 2>/dev/null
mkdir -p docs
mv "$work/report.png" docs/report.png
echo "docs/report.png: $(wc -c < docs/report.png) bytes"
