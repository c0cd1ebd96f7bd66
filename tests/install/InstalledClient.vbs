' The installed product as a script client on a station reaches it: the manager by ProgID and a "*"
' session in the shared external process, which must be the installed server (argument 0, its path).
' install-test.sh needs the "fails=0" line.
Option Explicit
Dim fails : fails = 0

Sub Check(passed, what)
    If Err.Number <> 0 Then
        fails = fails + 1 : WScript.Echo "FAIL: " & what & ": error " & Err.Number & " [" & Err.Description & "]"
    ElseIf Not passed Then
        fails = fails + 1 : WScript.Echo "FAIL: " & what
    End If
    Err.Clear
End Sub

On Error Resume Next
Dim manager, shared, server
Set manager = CreateObject("SessionMgr.InstrSessionMgr")
Check IsObject(manager), "CreateObject(""SessionMgr.InstrSessionMgr"")"
Set shared = manager.GetInstrSession("*CUSTOM::Station", False)
Check shared.InExternalProcess, "*CUSTOM::Station in the shared process"
Set server = CreateObject("SessionMgr.ExternalProcessServer")
Check LCase(server.ServerPath) = LCase(WScript.Arguments(0)), "the shared process runs " & server.ServerPath
WScript.Echo "fails=" & fails
