#pragma once

// The command table of qtx750-cli and what a command receives: every command
// is one row with its words and options, parsed the same way, with the same
// messages for bad input, and its help made from that row.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qtx::cli {

// What follows an option on the command line.
enum class ValueKind {
    None,  // a flag: --json
    Text,  // a value: --freq 155.225, --code ----
    File,  // a path: -o FILE; a word starting with '-' is refused, it is an option typed in the wrong place
};

struct OptionSpec
{
    std::vector<std::string> names;  // {"o", "output"}: messages and Invocation use the first
    ValueKind kind = ValueKind::None;
    std::string valueName;      // "FILE", "MHZ", "High|Low"
    std::string help;           // one line for --help
    std::string required = {};  // empty: optional; otherwise why it is needed
    bool repeatable = false;    // may be given many times: Invocation::values has them all
};

// Rows of the option table: flag({"json"}, ...), value({"freq"}, "MHZ", ...),
// file({"o", "output"}, ...), and required(option, why) for one that must be given.
OptionSpec Flag(std::vector<std::string> names, std::string help);
OptionSpec Value(std::vector<std::string> names, std::string valueName, std::string help);
OptionSpec File(std::vector<std::string> names, std::string help);
OptionSpec Required(OptionSpec option, std::string why);
OptionSpec Repeatable(OptionSpec option);

struct PositionalSpec
{
    std::string name;  // "FILE"
    std::string help;
    bool optional = false;  // may be left out; only the last words may be
};

class Invocation;

struct CommandSpec
{
    std::string name;                         // a word, or two for a command of a group: "fleet write"
    std::string summary;                      // one line for the command list and --help
    std::vector<PositionalSpec> positionals;  // exactly these words must be given
    std::vector<OptionSpec> options;          // --help is every command's own
    std::function<int(const Invocation &)> run;
};

// What a command line said, checked against its command's row.
class Invocation
{
public:
    const std::vector<std::string> &positional() const { return m_positional; }
    const std::string &positional(std::size_t i) const { return m_positional.at(i); }

    // True when the option (by its first name, "o" for -o/--output) was given.
    bool isSet(const std::string &name) const { return m_flags.count(name) || m_values.count(name); }

    // The value of a value option, when it was given.
    std::optional<std::string> value(const std::string &name) const;
    // Every value of a repeatable option, in the order given.
    std::vector<std::string> values(const std::string &name) const;

private:
    friend class CommandLine;
    std::vector<std::string> m_positional;
    std::map<std::string, std::string> m_values;
    std::map<std::string, std::vector<std::string>> m_lists;
    std::set<std::string> m_flags;
};

// Parses the words after the command name and runs the command.
class CommandLine
{
public:
    explicit CommandLine(std::vector<CommandSpec> commands);

    // The whole program: the command name, its words, the exit status.
    int run(int argc, char *argv[]) const;

    // The row of a command, or nullptr.
    const CommandSpec *find(const std::string &name) const;

    // "read --port PORT [--baud BAUD] ... -o FILE"
    static std::string synopsis(const CommandSpec &command);

    // The text of `qtx750-cli COMMAND --help`.
    static std::string help(const CommandSpec &command);

    // Checks `words` against the row; bad input throws BadInput.
    static Invocation parse(const CommandSpec &command, const std::vector<std::string> &words);

private:
    std::string overview() const;
    // The commands of a group ("fleet"), for `qtx750-cli fleet` alone.
    std::string groupOverview(const std::string &group) const;
    int runCommand(const CommandSpec &command, const std::vector<std::string> &words) const;

    std::vector<CommandSpec> m_commands;
};

// The spelling of an option in messages: "-o", "--port".
std::string OptionWord(const std::string &name);

// The position of `text` in `choices`, letter case and runs of blanks ignored;
// anything else is bad input naming `what` and every choice.
std::size_t ChoiceOf(const std::string &what, const std::string &text, const std::vector<std::string> &choices);

}  // namespace qtx::cli
