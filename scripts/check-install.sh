#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks the installed programs: --version, the
# language bundles found under share/ (the Chinese start-up text in its log file), the desktop
# entry and the AppStream metainfo. A few seconds; scripts/test.sh runs it.
# Usage: scripts/check-install.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
prefix=$(mktemp -d)
home=$(mktemp -d)
trap 'rm -rf "$prefix" "$home"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

version=$(sed -n 's/^project(Calyra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
test "$("$prefix/bin/calyra" --version)" = "calyra $version"
test "$("$prefix/bin/calyra-sim" --version)" = "calyra-sim $version"
test "$("$prefix/bin/calyra-cli" --version)" = "calyra-cli $version"
"$prefix/bin/calyra" --help | grep -q -- '--version'
for f in lib/libtamsil.so.1 include/tamsil.h share/calyra/lang/Chinese.ini share/calyra/lang/English.ini \
         share/man/man1/calyra.1.gz share/man/man1/calyra-sim.1.gz share/man/man1/calyra-cli.1.gz \
         share/bash-completion/completions/calyra-cli lib/udev/rules.d/70-calyra.rules \
         share/icons/hicolor/scalable/apps/org.calyra.Calyra.svg share/icons/hicolor/48x48/apps/org.calyra.Calyra.png; do
  test -e "$prefix/$f" || { echo "not installed: $f"; exit 1; }
done
test "$(readelf -d "$prefix/lib/libtamsil.so.1" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')" = libtamsil.so.1
# The installed completion offers the commands, the options and the ports calyra-cli lists.
completion=$(PATH=$prefix/bin:$PATH CALYRA_PORTS_DIR=$home/ports bash -c '
  source "$1/share/bash-completion/completions/calyra-cli"
  complete_words() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=(); _calyra_cli; echo "${COMPREPLY[*]}"; }
  mkdir -p "$CALYRA_PORTS_DIR" && ln -sf /dev/null "$CALYRA_PORTS_DIR/COM7"
  echo "$(complete_words calyra-cli wr)|$(complete_words calyra-cli read --js)|$(complete_words calyra-cli read --port CO)"
' _ "$prefix")
[[ $completion == "write|--json|"*COM7* ]] || { echo "bash completion: $completion"; exit 1; }
desktop-file-validate "$prefix/share/applications/org.calyra.Calyra.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/org.calyra.Calyra.metainfo.xml" >/dev/null

# Started in / (not writable), the installed program keeps its settings in the config folder,
# says so in Chinese from share/calyra/lang, and its log file has the line.
mkdir -p "$home/config/calyra"
printf '[CONFIG]\nLANGUAGE=0\n' > "$home/config/calyra/ParamCfg.ini"
(cd /proc && XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state QT_QPA_PLATFORM=offscreen \
  CALYRA_PORTS_DIR=$home/ports timeout 3 "$prefix/bin/calyra" >/dev/null 2>&1) || true
grep -q '无法写入工作目录 /proc' "$home/state/calyra/calyra.log" \
  || { echo "the installed program did not use its Chinese bundle or its log file"; exit 1; }
echo "install check: passed ($prefix)"
