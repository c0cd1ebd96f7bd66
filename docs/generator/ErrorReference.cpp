// Prints the error reference of docs/error-reference.md from the framework's own code table and
// default messages, so the published list is the one the DLL reports from.
#include <cstdio>

#include "framework/ErrorCodes.h"
#include "framework/LanguageStrings.h"

int main() {
    // The introduction and the table's header come out as one Markdown text; the rows printed
    // below fill the four columns in this order.
    std::printf(
        "# Error reference\n\n"
        "Generated from the DLL's own error table by `docs/generator/ErrorReference.cpp`; the test command\n"
        "fails when this file and the table differ. A session manager error reaches a client as the code\n"
        "itself used as the HRESULT, with the message as the error-info description (a specific message\n"
        "may replace the default one below). Driver and VISA errors carry the driver's own status.\n\n"
        "The station tool `sessionmgr.exe` prints the codes of this table in decimal with their message\n"
        "(this default when the call brought no description); any other code, a driver's status or a\n"
        "system HRESULT, in hex with the system's text: `sessionmgr: error 0x80040154: Class not\n"
        "registered`. When the session manager itself is not registered it adds the hint to run\n"
        "`regsvr32 SessionMgr.dll`; when the shared external process is not, to run\n"
        "`ExternalProcessServer.exe /RegServer`. With `--json` the error goes to stderr as\n"
        "`{\"error\":-17304,\"hresult\":\"0xFFFFBC68\",\"message\":\"...\"}` (and `\"hint\"` when there is one).\n\n"
        "| Code | HRESULT | Name | Default message |\n|---|---|---|---|\n");
    // The loop walks the table up to its closing row, whose name is null. Each code is printed
    // twice: in signed decimal, and reinterpreted as unsigned in eight hex digits, so -17304
    // appears as 0xFFFFBC68, as in the JSON example above. The last column is the message the
    // framework gives for that code.
    for (const sm::TECodeRow* row = sm::TECodeTable; row->name; ++row)
        std::printf("| %d | 0x%08X | %s | %s |\n", static_cast<int>(row->code), static_cast<unsigned>(row->code),
                    row->name, sm::GetTEErrorMessage(row->code).c_str());
    return 0;
}
