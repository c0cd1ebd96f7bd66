// sessionmgr.exe: a console window onto the session manager of this station, for the engineers who
// install and maintain it. See docs/user-guide.md.
#include <windows.h>
#include <objbase.h>

#include <iostream>

#include "CommandLine.h"
#include "ErrorText.h"
#include "LateBound.h"
#include "StationCommands.h"

namespace {

// The tool's objects live in the multithreaded apartment with the DLL's free-threaded objects.
class Apartment {
public:
    Apartment() : result(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~Apartment() {
        if (SUCCEEDED(result)) ::CoUninitialize();
    }
    HRESULT result;
};

int Fail(const station::CommandLine& line, const station::ToolFailure& failure) {
    std::cerr << (line.json ? station::ErrorJson(failure) + "\n" : station::ErrorLines(failure));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    auto line = station::ParseCommandLine(arguments, error);
    if (!line) {
        std::cerr << "sessionmgr: " << error << "\nRun 'sessionmgr --help' for the commands.\n";
        return 2;
    }
    if (line->help) {
        const station::CommandSyntax* syntax = station::FindCommand(line->command);
        std::cout << (syntax ? station::CommandHelp(*syntax) : station::GeneralHelp());
        return 0;
    }
    Apartment apartment;
    if (FAILED(apartment.result)) return Fail(*line, station::FailureOf(apartment.result));
    try {
        station::RunCommand(*line, std::cout);
    } catch (const station::ToolFailure& failure) {
        return Fail(*line, failure);
    } catch (...) {
        return Fail(*line, station::FailureOf(E_FAIL, "unexpected failure"));
    }
    return 0;
}
