#!/usr/bin/env bash
# Builds the player in Release and plays a publication (the bundled demo when none is given).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel "$(nproc)"
if [[ $# -gt 0 ]]; then
  exec build/bin/RIVaze5 /R "$@"
fi
exec build/bin/RIVaze5 /R build/examples/demo.pkg
