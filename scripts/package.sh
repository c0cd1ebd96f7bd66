#!/usr/bin/env bash
# Makes the installer package SessionMgr-<version>-x64.msi in build/windows/package/:
#  1. builds the shipped files optimised, in a release tree of their own beside the test build
#     (build/windows/package-build: Release with debug information, the test build's lock-rank
#     checker left out);
#  2. splits their symbols off into NAME.debug files kept beside the package for crash analysis, the
#     shipped copies stripped and pointing at them (.gnu_debuglink);
#  3. harvests the registration: the DLL (regsvr32) and the external-process server (/RegServer)
#     register themselves in a throw-away Wine prefix, and the keys they wrote become the package's
#     registry entries, the staging folder replaced by the installation folder;
#  4. builds the package with wixl and adds what wixl cannot write (the registry entries, PATH, and
#     same-version reinstalls) with msibuild.
# The version is the project's (CMakeLists.txt). Safe to run again.
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/lib.sh"

sm_install_packages
release="${SM_PACKAGE_BUILD:-$SM_WINDOWS_BUILD/package-build}"
[ -f "$release/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSESSIONMGR_LOCK_RANKS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
echo "== building the shipped files in $release =="
cmake --build "$release" -j "$(nproc)" --target SessionMgr ExternalProcessServer sessionmgr >"$release/package-build.log" 2>&1 ||
  { cat "$release/package-build.log"; exit 1; }

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$release/CMakeCache.txt")"
out="$SM_WINDOWS_BUILD/package"
stage="$out/stage"
work="$out/work"
msi="$out/SessionMgr-$version-x64.msi"
rm -rf "$stage" "$work" "$out"/*.msi "$out"/*.debug
mkdir -p "$stage/include" "$stage/docs" "$work"

# ship BUILT: a stripped copy in the stage, its symbols in the package folder.
ship() {
  local name
  name="$(basename "$1")"
  x86_64-w64-mingw32-objcopy --only-keep-debug "$1" "$out/$name.debug"
  x86_64-w64-mingw32-objcopy --strip-all --add-gnu-debuglink="$out/$name.debug" "$1" "$stage/$name"
}
ship "$release/src/server/SessionMgr.dll"
ship "$release/apps/ExternalProcessServer/ExternalProcessServer.exe"
ship "$release/apps/StationTool/sessionmgr.exe"
cp "$release/idl/SessionMgr.tlb" "$stage/"
cp "$release/idl/SessionMgr.h" "$release/idl/SessionMgr_i.c" "$stage/include/"
cp "$root/docs/user-guide.md" "$root/docs/error-reference.md" "$stage/docs/"

echo "== harvesting the registration in a throw-away Wine prefix =="
(
  export WINEPREFIX="$work/prefix"
  harvest="$root/scripts/installer/harvest.py"
  # The wineserver writes system.reg when it leaves, which it does a moment after its last program.
  settle() { wineserver -w 2>/dev/null || true; }
  timeout 300 wine wineboot -i >"$work/wineboot.txt" 2>&1 || { cat "$work/wineboot.txt"; exit 1; }
  settle
  python3 "$harvest" classes "$WINEPREFIX" >"$work/before.txt"
  # Registered by their Windows paths, as an installation runs them.
  timeout 60 wine winepath -w "$stage" >"$work/stage.winpath" 2>/dev/null
  settle
  staged="$(tr -d '\r\n' <"$work/stage.winpath")"
  timeout 60 wine regsvr32 /s "$staged\\SessionMgr.dll" >"$work/regsvr32.txt" 2>&1 ||
    { echo "regsvr32 failed:"; cat "$work/regsvr32.txt"; exit 1; }
  timeout 60 wine "$staged\\ExternalProcessServer.exe" /RegServer >"$work/regserver.txt" 2>&1 ||
    { echo "ExternalProcessServer.exe /RegServer failed:"; cat "$work/regserver.txt"; exit 1; }
  settle
  python3 "$harvest" classes "$WINEPREFIX" >"$work/after.txt"
  comm -13 "$work/before.txt" "$work/after.txt" >"$work/registration.txt"
  python3 "$harvest" registry-table "$work/registration.txt" "$staged" Module \
    >"$work/harvested.idt"
)
rm -rf "$work/prefix"
echo "$(grep -c . "$work/registration.txt") keys and values harvested"

echo "== building $msi =="
(cd "$stage" && wixl -a x64 -D Version="$version" -o "$msi" "$root/scripts/installer/SessionMgr.wxs") \
  >"$work/wixl.txt" 2>&1 || { cat "$work/wixl.txt"; exit 1; }
tables="$work/tables"
mkdir -p "$tables"
msidump -d "$tables" "$msi" >/dev/null
cp "$work/harvested.idt" "$tables/Registry.idt"
# The harvested keys, written after the files and removed before them; the tool's folder on the
# system PATH ("=-*": set on install, removed on uninstall, machine-wide; "[~];" appends).
printf 'RemoveRegistryValues\t\t2600\nRemoveEnvironmentStrings\t\t3300\nWriteRegistryValues\t\t5000\nWriteEnvironmentStrings\t\t5200\n' \
  >>"$tables/InstallExecuteSequence.idt"
printf 'Environment\tName\tValue\tComponent_\ns72\tl255\tL255\ts72\nEnvironment\tEnvironment\nPathEnv\t=-*PATH\t[~];[INSTALLDIR]\tStationTool\n' \
  >"$tables/Environment.idt"
# wixl's major upgrade leaves the version itself out (VersionMax exclusive); 0x200 takes it in, so a
# package of the installed version replaces the installed product: a second install repairs.
awk -F'\t' -v OFS='\t' '$7 == "WIX_UPGRADE_DETECTED" { $5 = $5 + 512 } { print }' "$tables/Upgrade.idt" >"$work/Upgrade.idt"
cp "$work/Upgrade.idt" "$tables/Upgrade.idt"
# wixl leaves the binaries unversioned; Windows Installer compares a file's version with the installed
# one's to decide whether to replace it, so they carry the version their resources state.
awk -F'\t' -v OFS='\t' -v version="$version.0" 'NR > 3 && $1 ~ /\.(dll|exe)$/ { $5 = version } { print }' \
  "$tables/File.idt" >"$work/File.idt"
cp "$work/File.idt" "$tables/File.idt"
(cd "$tables" && msibuild "$msi" -i InstallExecuteSequence.idt -i Registry.idt -i Environment.idt -i Upgrade.idt \
  -i File.idt)
echo "package: $msi"
echo "symbols: $(cd "$out" && ls ./*.debug | tr '\n' ' ')"
