#!/usr/bin/env bash
# Installs what is missing, builds the tool and the demo generator, writes a
# demo suite installation into demo-suite/ (once) and starts Tallyport
# against it. Tallyport is a desktop program: this needs a desktop session.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "The demo shows Tallyport's windows and needs a desktop session, but there is no display" >&2
  echo "(neither DISPLAY nor WAYLAND_DISPLAY is set). Run it from a terminal in your desktop." >&2
  exit 1
fi
bash scripts/install-deps.sh --demo
# A folder of its own, built as a few large translation units: on a small
# machine that halves the first build, and the tests' folder keeps its own
# settings. Optimised without debug information, which would be a fifth of
# the build.
cmake -S . -B build-demo -G Ninja --log-level=WARNING -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
cmake --build build-demo -j "$(nproc)" --target tallyport make-demo-suite
demo="$PWD/demo-suite"
if [ ! -f "$demo/.complete" ]; then
  rm -rf "$demo"
  build-demo/bin/make-demo-suite "$demo" --size small
  touch "$demo/.complete"
fi
# The demo installation's registry hives and per-user folder.
export XDG_CONFIG_DIRS="$demo/etc/xdg"
export XDG_CONFIG_HOME="$demo/home/.config"
export APPDATA="$demo/home/AppData/Roaming"
# Qt wants a private runtime folder; under sudo or su there is often none.
runtime="${XDG_RUNTIME_DIR:-}"
if [ -z "$runtime" ] || [ ! -d "$runtime" ] || [ ! -O "$runtime" ] \
   || [ "$(stat -c %a "$runtime")" != 700 ]; then
  runtime="/run/user/$(id -u)"
  if [ ! -d "$runtime" ] || [ ! -O "$runtime" ] || [ "$(stat -c %a "$runtime")" != 700 ]; then
    runtime=$(mktemp -d)   # made with mode 700
  fi
  export XDG_RUNTIME_DIR="$runtime"
fi
exec build-demo/app/tallyport
