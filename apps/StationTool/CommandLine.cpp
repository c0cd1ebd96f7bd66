/*
 * Parses the station tool's arguments against a fixed table of command syntaxes and builds the
 * help texts from that same table. ParseCommandLine looks up the first argument with FindCommand
 * and sorts the rest into value options, flag options and positional arguments using that
 * command's lists. It then checks the positional count and the per-command rules: lock's key, the
 * form of the timeout, and state's only argument. The table is a function-local static built on
 * first use, so every lookup and every help text sees the same entries in the same order.
 * ParseTimeout checks the --timeout text here and gives its seconds to any caller.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cstdlib>

namespace station {
namespace {

// Compares the item by content with each C-string entry; an empty list never matches.
bool Contains(const std::vector<const char*>& list, const std::string& item) {
    return std::any_of(list.begin(), list.end(), [&](const char* entry) { return item == entry; });
}

}  // namespace

// Flags are stored in the order given and may repeat, so this is a linear search that stops at the
// first match.
bool CommandLine::HasFlag(const std::string& flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// Returns fallback, empty by default, only when the option was not given; an option given an empty
// text returns that empty text.
std::string CommandLine::Value(const std::string& option, const std::string& fallback) const {
    auto found = values.find(option);
    return found == values.end() ? fallback : found->second;
}

// Each entry holds name, usage, summary, details, minimum and maximum positional count, value
// options and flag options, in that order. The order of the entries is the order of the general
// help and of FindCommand's search.
const std::vector<CommandSyntax>& Commands() {
    // Sessions live in the process of the program that opened them: the details say which process
    // each command asks, since the tool's own process holds no session of any other program.
    static const std::vector<CommandSyntax> commands = {
        {"list", "list [CATEGORY] [--hidden] [--filter SpecificPrefix=x]",
         "names that can be opened, with their category prefixes",
         "  The names this station's configuration offers (IVI, switch, VISA, VXIplug&play), each with its\n"
         "  category prefix, as read by the session manager of the tool's own process. CATEGORY narrows the\n"
         "  list (\"VISA\", \"IVI::IviDmm\"); \"*\" or \"*VISA\" asks the shared external process instead.\n"
         "  --hidden adds the names marked not to be displayed. --filter keeps the drivers of one specific\n"
         "  prefix (\"SpecificPrefix=simdmm\"); for RQ it names the switch devices whose route groups, routes\n"
         "  and IVI switch devices follow the list of every device.\n",
         0, 1, {"--filter"}, {"--hidden"}},
        {"categories", "categories [CATEGORY]", "the visible categories (and sub-categories)",
         "  The visible categories, or a category's sub-categories (\"IVI\": the IVI classes), as the tool's\n"
         "  own process sees them; \"*\" asks the shared external process.\n",
         0, 1, {}, {}},
        {"sessions", "sessions [CATEGORY]", "the live sessions of the tool's own process (\"*\" for the shared process)",
         "  The live sessions and their lock state. A session lives in the process of the program that opened\n"
         "  it: without \"*\" this is the tool's own process, which has no sessions of other programs; \"*\"\n"
         "  (or \"*VISA\", \"*CUSTOM\") lists the sessions of the shared external process.\n",
         0, 1, {}, {}},
        {"state", "state [*]", "the manager's state, one block per configuration source (\"*\" for the shared process)",
         "  The session manager's state description, one block per configuration source (VXIPNP, IVI, VISA),\n"
         "  each with its own text or its own error, then the live sessions. Without \"*\" it asks the tool's\n"
         "  own process (no sessions of other programs); \"state *\" asks the shared external process.\n",
         0, 1, {}, {}},
        {"open", "open NAME [--options TEXT]", "open a session; print category, handles by level and state",
         "  Opens the session NAME and prints its category, its handle at each interface level, its lock and\n"
         "  its state text. A \"*\" name opens it in the shared external process; any other name in the\n"
         "  tool's own process, where it closes again when the tool ends. --options goes to Initialize.\n",
         1, 1, {"--options"}, {}},
        {"selftest", "selftest NAME", "run the driver's self test",
         "  Runs the self test of the VXIplug&play session NAME (a \"*\" name: in the shared external process).\n",
         1, 1, {}, {}},
        {"revision", "revision NAME", "query the driver and firmware revisions",
         "  Queries the driver and firmware revisions of the VXIplug&play session NAME (a \"*\" name: in the\n"
         "  shared external process).\n",
         1, 1, {}, {}},
        {"errorquery", "errorquery NAME", "query the instrument's error queue",
         "  Reads the instrument's error queue through the VXIplug&play session NAME (a \"*\" name: in the\n"
         "  shared external process).\n",
         1, 1, {}, {}},
        {"lock", "lock NAME --key KEY [--timeout SECONDS]",
         "take the session lock (use \"*\" names to reach the shared external process)",
         "  Takes the session lock of NAME for KEY and prints the lock state. --timeout: seconds to wait, from\n"
         "  0 (one attempt, the default) to 2147483, or -1 to wait for ever. Use a \"*\" name, a session of the\n"
         "  shared external process: a session of the tool's own process ends with the tool, lock and all.\n",
         1, 1, {"--key", "--timeout"}, {}},
        {"unlock", "unlock NAME [--all]", "release one level of the session lock, or every level with --all",
         "  Releases one level of the session lock of NAME; --all releases the levels it finds, one by one,\n"
         "  while the owner stays the same (a lock another program takes meanwhile is left alone). A session\n"
         "  that is not locked is reported as \"not locked\", which is no error. A \"*\" name reaches the\n"
         "  shared external process.\n",
         1, 1, {}, {"--all"}},
    };
    // The static is built once, on first call, so the pointers FindCommand hands out into it stay
    // valid for the rest of the program.
    return commands;
}

std::optional<double> ParseTimeout(const std::string& text) {
    // Plain decimal only: strtod alone would also take blanks, hex, "inf", "nan" and trailing words.
    std::size_t at = 0, digits = 0;
    auto digitAt = [&](std::size_t index) { return index < text.size() && text[index] >= '0' && text[index] <= '9'; };
    // Only a leading minus is allowed; a plus sign or a blank leaves digits at zero, so the text
    // is refused.
    bool negative = !text.empty() && text[0] == '-';
    if (negative) ++at;
    for (; digitAt(at); ++at) ++digits;
    // A fraction may stand without integer digits and the other way round: ".5" and "5." each
    // count one digit and pass, while "." or "-" alone count none.
    if (at < text.size() && text[at] == '.')
        for (++at; digitAt(at); ++at) ++digits;
    if (digits == 0) return std::nullopt;
    // An exponent needs at least one digit after its optional sign, so "1e" and "1e+" are refused
    // while "1e3" reads as 1000.
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        if (!digitAt(at)) return std::nullopt;
        while (digitAt(at)) ++at;
    }
    // Any character left over, such as a trailing blank or word, refuses the whole text; strtod
    // only runs once the text is known to be read entirely.
    if (at != text.size()) return std::nullopt;
    double seconds = std::strtod(text.c_str(), nullptr);
    // Of the negatives only minus one passes, in any spelling that parses to it: "-1", "-1.0" and
    // "-0.1e1" all give -1, while "-0" and "-2" give nothing.
    if (negative) return seconds == -1.0 ? std::optional<double>(-1.0) : std::nullopt;
    // The negated comparison refuses anything not at most the maximum: "2147483" passes, "1e7"
    // (ten million) is refused, and "1e999", which strtod overflows to infinity, is refused too.
    if (!(seconds <= MaxTimeoutSeconds)) return std::nullopt;
    return seconds;
}

// Linear search by exact, case-sensitive name; gives nullptr for a name that is not in the table.
const CommandSyntax* FindCommand(const std::string& name) {
    for (const CommandSyntax& syntax : Commands())
        if (name == syntax.name) return &syntax;
    return nullptr;
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments, std::string& error) {
    CommandLine line;
    // An empty list or a help word in first place asks for help. The second argument, if there is
    // one, is kept unchecked as the command to describe, and any later arguments are ignored.
    if (arguments.empty() || arguments[0] == "help" || arguments[0] == "--help" || arguments[0] == "-h") {
        line.help = true;
        if (arguments.size() > 1) line.command = arguments[1];
        return line;
    }
    line.command = arguments[0];
    // The command must be known before the options are read, because its lists decide which
    // options take a value.
    const CommandSyntax* syntax = FindCommand(line.command);
    if (!syntax) {
        error = "unknown command '" + line.command + "'";
        return std::nullopt;
    }
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // These two are tested before the command's lists, so they work the same for every
        // command.
        if (argument == "--json") {
            line.json = true;
        } else if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (Contains(syntax->valueOptions, argument)) {
            // A value option takes the next argument whatever it looks like, so "--options --json"
            // gives --options the text "--json". A repeated option keeps its last value.
            if (i + 1 >= arguments.size()) {
                error = "option " + argument + " needs a value";
                return std::nullopt;
            }
            line.values[argument] = arguments[++i];
        } else if (Contains(syntax->flagOptions, argument)) {
            line.flags.push_back(argument);
        } else if (argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
            error = "unknown option " + argument + " for '" + line.command + "'";
            return std::nullopt;
        } else {
            line.positional.push_back(argument);
        }
    }
    // Once help is asked for, counts and rules are not checked, so "lock --help" succeeds without
    // a name or key.
    if (line.help) return line;
    int count = static_cast<int>(line.positional.size());
    // For "open" both bounds are one, so "open" alone, or with two names, gets the usage line as
    // its error.
    if (count < syntax->minPositional || count > syntax->maxPositional) {
        error = "usage: sessionmgr " + std::string(syntax->usage);
        return std::nullopt;
    }
    // Value is empty both when --key is missing and when it was given an empty text, so both cases
    // are refused.
    if (line.command == "lock" && line.Value("--key").empty()) {
        error = "lock needs --key KEY";
        return std::nullopt;
    }
    // Only lock lists --timeout, so only lock can reach this check. Only the form is checked here;
    // the seconds are not stored in the command line.
    if (line.values.count("--timeout") && !ParseTimeout(line.Value("--timeout"))) {
        error = "option --timeout takes seconds from 0 to 2147483, or -1 to wait for ever, not '" +
                line.Value("--timeout") + "'";
        return std::nullopt;
    }
    // state allows one optional argument and it must be the star; the other commands with an
    // optional category accept any text there.
    if (line.command == "state" && count == 1 && line.positional[0] != "*") {
        error = "usage: sessionmgr " + std::string(syntax->usage);
        return std::nullopt;
    }
    return line;
}

// Built from the table on each call, so every command in Commands appears here in table order,
// with its usage and summary.
std::string GeneralHelp() {
    std::string text = "sessionmgr: what the session manager of this station sees.\n\nCommands:\n";
    for (const CommandSyntax& syntax : Commands())
        text += "  " + std::string(syntax.usage) + "\n      " + syntax.summary + "\n";
    text +=
        "\nA name or category that starts with \"*\" is served by the shared external process, every other\n"
        "one by the session manager of the tool's own process, which holds no session of another program.\n"
        "Every command takes --json (machine-readable output, UTF-8) and --help (what it shows).\n"
        "Exit status: 0 on success, 1 when the session manager reports an error (its code and message go to\n"
        "stderr), 2 for a usage error.\n";
    return text;
}

std::string CommandHelp(const CommandSyntax& syntax) {
    // The table's usage strings leave out --json, so it is appended here. The details follow, and
    // each of them ends with its own line end.
    return "usage: sessionmgr " + std::string(syntax.usage) + " [--json]\n" + syntax.details;
}

}  // namespace station
