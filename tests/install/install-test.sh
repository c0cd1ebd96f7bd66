#!/bin/sh
# install-test.sh ROOT BUILD: the package scripts/package.sh makes, installed, used and removed in a
# Wine prefix of its own (docs/testing.md). Caught: a stale or hand-edited harvest, a build path in a
# value, a key the package misses or adds; a wrong server path or type library entry (script client);
# an uninstall that leaves keys, files or PATH behind, or takes the station's QVSessionMgr.ini with it.
set -u
root="$1"; build="$2"
out="$build/tests/install"
harvest="$root/scripts/installer/harvest.py"
export LC_ALL=C WINEPREFIX="$out/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
# Wine programs write to files, never into a pipe (a server they start would hold it open).
run() { name="$1"; shift; timeout 120 wine "$@" >"$out/$name.txt" 2>&1; }
# The wineserver writes system.reg when it leaves, a moment after the last program.
snapshot() { wineserver -w 2>/dev/null; python3 "$harvest" classes "$WINEPREFIX" >"$out/$1.txt"; }
# The keys the package owns; the installer's own bookkeeping is checked only after uninstall. The
# package names the folder itself [INSTALLDIR], with the trailing backslash the type library's
# HELPDIR lacks: the one difference allowed.
added() { comm -13 "$out/$1.txt" "$out/$2.txt" | grep -v '^Installer\\' | sed 's/\\\\"$/"/' >"$out/$3.txt"; }

rm -rf "$out"
mkdir -p "$out"
SM_WINDOWS_BUILD="$build" "$root/scripts/package.sh" >"$out/package.txt" 2>&1 ||
  { cat "$out/package.txt"; echo "FAIL: scripts/package.sh"; exit 1; }
msi="$(ls "$build"/package/SessionMgr-*-x64.msi)"

timeout 300 wine wineboot -i >"$out/wineboot.txt" 2>&1
# The wineserver of the first-time setup cannot start a local COM server (scripts/lib.sh).
wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
# What the station owns before SessionMgr arrives: its VXIplug&play tree and configuration file.
station="$WINEPREFIX/drive_c/VXIPNP/Win64"
mkdir -p "$station/Bin"
printf '%s\r\n' '[VXIPNP Logical Names]' 'StationDMM = "VPPVInstr->BenchDMM"' '' '[VPPVInstr->BenchDMM]' \
  'ModulePath = "C:\\VXIPNP\\Win64\\Bin\\simdmm_64.dll"' 'Prefix = "simdmm"' 'Resource = "GPIB0::14::INSTR"' \
  'IDQuery = True' 'Reset = True' >"$out/QVSessionMgr.ini"
cp "$out/QVSessionMgr.ini" "$station/"
export VXIPNPPATH='C:\VXIPNP'
installed='C:\Program Files\SessionMgr'
snapshot before

run install msiexec /i "$msi" /qn || fail "msiexec /i exited with $? ($(cat "$out/install.txt"))"
snapshot installed
added before installed package-keys
run unregister regsvr32 /s /u "$installed\\SessionMgr.dll" || fail "regsvr32 /u exited with $?"
run unregserver "$installed\\ExternalProcessServer.exe" /UnregServer || fail "/UnregServer exited with $?"
snapshot unregistered
run register regsvr32 /s "$installed\\SessionMgr.dll" || fail "regsvr32 exited with $?"
run regserver "$installed\\ExternalProcessServer.exe" /RegServer || fail "/RegServer exited with $?"
snapshot registered
added unregistered registered product-keys
diff "$out/product-keys.txt" "$out/package-keys.txt" >"$out/keys.diff" ||
  { fail "the package's registry entries differ from the product's registration (<: product, >: package):"
    cat "$out/keys.diff"; }

run client cscript //nologo "Z:$(printf '%s' "$root/tests/install/InstalledClient.vbs" | tr '/' '\\')" \
  "$installed\\ExternalProcessServer.exe"
tr -d '\r' <"$out/client.txt" | grep -qx 'fails=0' || { fail "the script client (no 'fails=0' line):"; cat "$out/client.txt"; }
# cmd finds the tool through the PATH the package set; the tool reaches the station's file.
run list cmd /c sessionmgr list VXIPNP || fail "sessionmgr list from the PATH exited with $?"
tr -d '\r' <"$out/list.txt" | grep -q 'VXIPNP::StationDMM' || { fail "sessionmgr list:"; cat "$out/list.txt"; }

run uninstall msiexec /x "$msi" /qn || fail "msiexec /x exited with $? ($(cat "$out/uninstall.txt"))"
snapshot removed
# Whatever the install wrote (the installer's bookkeeping too) must be gone; keys others wrote meanwhile
# (cscript registers its own type library on first use) are not the package's.
comm -13 "$out/before.txt" "$out/installed.txt" | comm -12 - "$out/removed.txt" >"$out/left.txt"
[ ! -s "$out/left.txt" ] || { fail "keys left after uninstall:"; cat "$out/left.txt"; }
[ ! -e "$WINEPREFIX/drive_c/Program Files/SessionMgr" ] || fail "files left: $(find "$WINEPREFIX/drive_c/Program Files/SessionMgr")"
! grep -i 'Program Files\\\\SessionMgr' "$WINEPREFIX/system.reg" >"$out/path-left.txt" ||
  { fail "the installation folder is still named in the registry:"; cat "$out/path-left.txt"; }
cmp -s "$out/QVSessionMgr.ini" "$station/QVSessionMgr.ini" || fail "the station's QVSessionMgr.ini was changed or removed"

[ "$fails" -eq 0 ] && echo "fails=0" && rm -rf "$WINEPREFIX"
exit "$fails"
