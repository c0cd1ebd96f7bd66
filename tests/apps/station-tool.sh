#!/bin/sh
# Runs sessionmgr.exe as an engineer would and checks its output and exit status.
# Arguments: the wine-exec wrapper, the tool, a scratch folder, the external-process test client, the DLL.
wine_exec="$1"; tool="$2"; out="$3"; client="$4"; dll="$5"
mkdir -p "$out"
fails=0
command -v python3 >/dev/null || { echo "FAIL python3 checks the --json output and is not installed"; exit 1; }

# run NAME EXPECTED-STATUS ARGS...: output in $out/NAME.out and $out/NAME.err (Wine writes CRLF).
run() {
  name="$1"; expected="$2"; shift 2
  "$wine_exec" "$tool" "$@" >"$out/$name.raw" 2>"$out/$name.rawerr"
  status=$?
  tr -d '\r' <"$out/$name.raw" >"$out/$name.out"
  tr -d '\r' <"$out/$name.rawerr" | grep -v '^[0-9a-f]*:fixme:' >"$out/$name.err"
  if [ "$status" != "$expected" ]; then
    echo "FAIL $name: exit status $status, expected $expected"; cat "$out/$name.out" "$out/$name.err"; fails=$((fails + 1))
  fi
}

expect() {  # expect NAME FILE-SUFFIX TEXT: the output holds the line or text
  if ! grep -qF -- "$3" "$out/$1.$2"; then
    echo "FAIL $1: '$3' not in its $2:"; cat "$out/$1.$2"; fails=$((fails + 1))
  fi
}

json() {  # json NAME FILE-SUFFIX CONDITION: the output is one ASCII JSON value j for which CONDITION holds
  if ! python3 -c 'import json, sys; j = json.load(open(sys.argv[1], encoding="ascii")); sys.exit(not eval(sys.argv[2]))' \
      "$out/$1.$2" "$3"; then
    echo "FAIL $1: its $2 is not ASCII JSON with $3:"; cat "$out/$1.$2"; fails=$((fails + 1))
  fi
}

run help 0 --help
expect help out "open NAME [--options TEXT]"
# Without "*" the tool asks its own process, which has no sessions of other programs: it says so.
run sessions-own 0 sessions
expect sessions-own out '(no sessions in the tool'"'"'s own process; "sessionmgr sessions *" lists the shared external process)'

# A session opens, tells its category and handles; a custom session serves no handle.
run open 0 open CUSTOM::Bench
expect open out "Category: CUSTOM"
expect open out "  IODriver: (not offered by this session)"
expect open out "   Name: Bench, Category: CUSTOM"

# A name that does not resolve: the manager's own code and message, on stderr, exit 1 (as text:
# shared-unresolved below).
run unresolved-json 1 open "VXIPNP::NoSuchInstrument" --json
json unresolved-json err 'j == {"error": -17304, "hresult": "0xFFFFBC68", "message": "\x27VXIPNP::NoSuchInstrument\x27 is not a driver session name"}'

# A name outside ASCII: the JSON carries it as an escape, not as a code-page byte.
run non-ascii 0 open "CUSTOM::Bänk" --json
json non-ascii out 'j["name"] == "CUSTOM::B\u00e4nk" and j["handles"]["IODriver"] is None'

# A handle level the session refuses: its message is in the JSON (the error info was read twice).
VXIPNPPATH='C:\VXIPNP'; export VXIPNPPATH
run handle-error 0 open VXIPNP::DMM1 --json
unset VXIPNPPATH
json handle-error out 'j["handles"]["ClassDriver"] == {"error": -17300, "hresult": "0xFFFFBC6C", "message": "Value invalid or out of range."}'

# Usage errors exit 2; a timeout is seconds or -1, never a word read as 0.
run timeout-word 2 lock "*CUSTOM::ToolLock" --key K --timeout abc
expect timeout-word err "sessionmgr: option --timeout takes seconds from 0 to 2147483, or -1 to wait for ever, not 'abc'"
run not-locked 0 unlock "CUSTOM::Free"
expect not-locked out "CUSTOM::Free: not locked"

# A station without the VISA library: the other sources still show, VISA says why.
visa="${WINEPREFIX:?}/drive_c/windows/system32/visa32.dll"
mv "$visa" "$visa.hidden" && trap 'mv "$visa.hidden" "$visa"' EXIT
run state-without-visa-json 0 state --json
mv "$visa.hidden" "$visa" && trap - EXIT
json state-without-visa-json out '[b["source"] for b in j["sources"]] == ["VXIPNP", "IVI", "VISA"] and j["sources"][1]["state"].startswith("IVIInfo Configuration:") and j["sources"][2]["error"]["hresult"] == "0xBFFF009E" and j["sources"][2]["error"]["message"].startswith("viOpenDefaultRM returned") and j["sessions"].startswith("\nNumber of Sessions:")'

run categories 0 categories --json
json categories out 'j["categories"][-1] == "CUSTOM"'

# A session of the shared external process, locked by another program: the tool sees the lock, is
# refused it, and breaks it.
"$wine_exec" "$client" "get=*CUSTOM::ToolLock" "lock=Holder:5" "wait=ToolDone" >"$out/holder.txt" 2>&1 &
holder=$!
seen=0
for attempt in $(seq 1 60); do
  run sessions-external 0 sessions "*"
  if grep -qF "*CUSTOM::ToolLock  (locked by 'Holder', level 1)" "$out/sessions-external.out"; then seen=1; break; fi
  sleep 1
done
[ "$seen" = 1 ] || { echo "FAIL the holder's lock never showed:"; cat "$out/sessions-external.out" "$out/holder.txt"; fails=$((fails + 1)); }
# The shared process's error texts cross the processes too (they used to arrive empty).
run shared-unresolved 1 open "*VXIPNP::NoSuchInstrument"
expect shared-unresolved err "sessionmgr: error -17304: 'VXIPNP::NoSuchInstrument' is not a driver session name"
run refused 1 lock "*CUSTOM::ToolLock" --key Other --timeout 0
expect refused err "sessionmgr: error -17402: Operation Timed Out."
run state-shared 0 state "*" --json
json state-shared out 'j["process"] == "shared" and j["header"] == "Out of Process State:" and "Name: ToolLock, Category: CUSTOM" in j["sessions"]'
run broken 0 unlock "*CUSTOM::ToolLock" --all
expect broken out "*CUSTOM::ToolLock: unlocked"
"$wine_exec" "$client" "signal=ToolDone" >"$out/release.txt" 2>&1
wait "$holder"

# The first error of a new station: the DLL not registered, in hex with the system's text and a hint.
"$wine_exec" regsvr32 /s /u "$dll" >"$out/unregister.txt" 2>&1
run unregistered 1 list
"$wine_exec" regsvr32 /s "$dll" >"$out/register.txt" 2>&1 || { echo "FAIL registering the DLL again"; fails=$((fails + 1)); }
expect unregistered err "sessionmgr: error 0x80040154: Class not registered"
expect unregistered err "sessionmgr: hint: the session manager is not registered on this station; register it once, as an administrator: regsvr32 SessionMgr.dll"

echo "fails=$fails"
[ "$fails" = 0 ]
