#!/usr/bin/env bash
# Renders the editor pictures in docs/ from the built ovik_snapshot, each after
# three seconds of the demo signal so the window shows live state.
set -euo pipefail
cd "$(dirname "$0")/.."
snapshot="${1:-build}/ovik_snapshot"
"$snapshot" --set global.driveDb=14 -o docs/editor-main.png
"$snapshot" --set global.driveDb=20 --set global.circuitVoice=2 --page advanced -o docs/editor-advanced.png
"$snapshot" --saving -o docs/editor-saving.png
"$snapshot" --help-search "delta mix" -o docs/editor-help.png
"$snapshot" --set global.driveDb=14 --tab 21 --type global.evenHarmonics="85 %" --tooltip voice1 --crop 0,280,760,280 -o docs/editor-keys.png
"$snapshot" --set global.driveDb=14 --zoom 200 --crop 560,290,500,300 -o docs/editor-zoom200-crop.png
