/*
 * Turns a table of CommandSpec rows into argument parsing, usage lines and help text for
 * qtx750-cli. run picks the command from argv, trying help and version forms first, then a
 * one-word command, then a two-word group command, and runCommand hands the remaining words to
 * parse. parse first checks option values by hand in CheckValues, then lets QCommandLineParser
 * split options from positionals and copies the result into an Invocation keyed by each option's
 * first name. Words that may hold arbitrary bytes pass through Qt as numbered markers and are
 * mapped back by Original. Bad input is thrown as BadInput, which runCommand prints before
 * returning status 2.
 */
#include "command_line.h"

#include "cli_util.h"
#include "image/text_lines.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace qtx::cli {

namespace {

// parse and help append this row to each command's options, and OptionNamed falls back to it when
// no command option matches; synopsis leaves it out.
const OptionSpec kHelpOption{{"h", "help"}, ValueKind::None, "", "shows this help"};

// "--port=1" -> "port"; "-o" -> "o"; a word that is no option at all -> "".
std::string OptionNameIn(const std::string &word)
{
    // "-" alone, "--" (the end of options) and words without a leading dash name no option.
    if (word.size() < 2 || word[0] != '-' || word == "--")
        return {};
    // Strips one or two dashes and cuts at the first '=': "-o=x" gives "o", "-=x" gives an empty
    // name, and a third dash stays in the name, so "---x" gives "-x".
    const std::size_t dashes = word[1] == '-' ? 2 : 1;
    return word.substr(dashes, word.find('=') == std::string::npos ? std::string::npos : word.find('=') - dashes);
}

// Every name of each option is compared, so "o" and "output" find the same row; the command's own
// options are searched before the built-in help row, and an empty name matches nothing.
const OptionSpec *OptionNamed(const CommandSpec &command, const std::string &name)
{
    if (name.empty())
        return nullptr;
    for (const OptionSpec &option : command.options) {
        if (std::find(option.names.begin(), option.names.end(), name) != option.names.end())
            return &option;
    }
    const auto &help = kHelpOption.names;
    return std::find(help.begin(), help.end(), name) != help.end() ? &kHelpOption : nullptr;
}

// The form used in usage lines and required-option messages, first name only: the fleet read
// folder option shows as "-d FOLDER", a flag as "--csv".
std::string Spelled(const OptionSpec &option)
{
    std::string out = OptionWord(option.names.front());
    if (option.kind != ValueKind::None)
        out += " " + option.valueName;
    return out;
}

// parse compares the number of given words with this count and names positionals[count given] as
// missing, which relies on optional positionals coming last.
std::size_t RequiredPositionals(const CommandSpec &command)
{
    return std::size_t(std::count_if(command.positionals.begin(), command.positionals.end(),
                                     [](const PositionalSpec &word) { return !word.optional; }));
}

// "fleet" of "fleet write"; empty for a command of one word.
std::string GroupOf(const std::string &name)
{
    const auto blank = name.find(' ');
    return blank == std::string::npos ? std::string() : name.substr(0, blank);
}

// Each misuse carries the command's usage line as its second part, e.g. "usage: qtx750-cli dump
// FILE".
BadInput Misuse(const CommandSpec &command, const std::string &message)
{
    return BadInput{message, "usage: qtx750-cli " + CommandLine::synopsis(command)};
}

// QCommandLineParser sees words as QStrings; a file name need not be valid
// UTF-8, so every word that cannot be an option, and the value of "--name=value",
// travels as a stand-in and comes back as the bytes that were typed.
QString StandIn(std::size_t index)
{
    // The token given to Qt in place of typed[index]: character 1 followed by the index in
    // decimal. Original recognises it by that leading character.
    return QStringLiteral("\x01%1").arg(index);
}

std::string Original(const QString &text, const std::vector<std::string> &typed)
{
    // Only text that starts with character 1 and parses as an in-range index is replaced by the
    // recorded bytes; anything else, such as a value like "-5" that went to Qt as typed, is
    // converted back from the local 8-bit encoding.
    if (text.startsWith(QChar(1))) {
        bool ok = false;
        const std::size_t index = text.mid(1).toULongLong(&ok);
        if (ok && index < typed.size())
            return typed[index];
    }
    return text.toLocal8Bit().toStdString();
}

// The values that QCommandLineParser would take without a second look: the
// word after a value option is its value whatever it says.
void CheckValues(const CommandSpec &command, const std::vector<std::string> &words)
{
    // Runs on the raw words before Qt sees them, so each problem gets its own message; unknown
    // options are skipped here and reported later by parse.
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        // After "--" every word is positional, so nothing further is checked.
        if (word == "--")
            return;
        const OptionSpec *option = OptionNamed(command, OptionNameIn(word));
        if (!option)
            continue;
        const std::string shown = OptionWord(option->names.front());
        const auto assign = word.find('=');
        if (option->kind == ValueKind::None) {
            // A flag may not carry "=value", e.g. "--json=1" is refused.
            if (assign != std::string::npos)
                throw Misuse(command, "option " + shown + " takes no value");
            continue;
        }
        std::string value;
        if (assign != std::string::npos) {
            value = word.substr(assign + 1);
        } else {
            // Without '=', the value is the next word, and i moves past it so it is not examined
            // again. In set-system, "--name --cor" is refused naming '--cor', while in set-channel
            // "--freq -5" is accepted because no option is named "5".
            if (i + 1 >= words.size())
                throw Misuse(command, "option " + shown + " needs a value (" + option->valueName + ")");
            value = words[++i];
            if (OptionNamed(command, OptionNameIn(value)))
                throw Misuse(
                    command,
                    "option " + shown + " needs a value (" + option->valueName + "), not the option '" + value + "'");
        }
        // File values also refuse an empty word and anything starting with '-', including "-"
        // alone, which OptionNameIn does not count as an option.
        if (option->kind == ValueKind::File && (value.empty() || value[0] == '-'))
            throw Misuse(command, "option " + shown + " needs a file name, not '" + value + "'");
    }
}

std::string Padded(std::string text, std::size_t width)
{
    // Pads on the right only; longer text is kept whole, never cut.
    if (text.size() < width)
        text.resize(width, ' ');
    return text;
}

// Comparison form: leading and trailing spaces or tabs dropped, each inner run turned into one
// space, then lowered, so "  INV\tDCS " becomes "inv dcs".
std::string CollapsedLower(const std::string &text)
{
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\t';
        if (blank && (out.empty() || out.back() == ' '))
            continue;
        out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return Lowered(out);
}

}  // namespace

OptionSpec Flag(std::vector<std::string> names, std::string help)
{
    return OptionSpec{std::move(names), ValueKind::None, "", std::move(help)};
}

OptionSpec Value(std::vector<std::string> names, std::string valueName, std::string help)
{
    return OptionSpec{std::move(names), ValueKind::Text, std::move(valueName), std::move(help)};
}

OptionSpec File(std::vector<std::string> names, std::string help)
{
    // File options always show "FILE" as their value name; an option that should show another name
    // needs a hand-built OptionSpec.
    return OptionSpec{std::move(names), ValueKind::File, "FILE", std::move(help)};
}

OptionSpec Required(OptionSpec option, std::string why)
{
    // A non-empty reason is what makes the option required; an empty why leaves it optional.
    option.required = std::move(why);
    return option;
}

OptionSpec Repeatable(OptionSpec option)
{
    // Values of a repeatable option are stored in the list map and read back with values(), not
    // value().
    option.repeatable = true;
    return option;
}

std::optional<std::string> Invocation::value(const std::string &name) const
{
    const auto found = m_values.find(name);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::string> Invocation::values(const std::string &name) const
{
    const auto found = m_lists.find(name);
    // An option that was not given yields an empty list, not an error.
    return found == m_lists.end() ? std::vector<std::string>() : found->second;
}

std::string OptionWord(const std::string &name)
{
    // Decided by name length alone: "o" becomes "-o", "port" becomes "--port".
    return (name.size() == 1 ? "-" : "--") + name;
}

std::size_t ChoiceOf(const std::string &what, const std::string &text, const std::vector<std::string> &choices)
{
    std::string list;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // The first match wins, and text that is empty after collapsing never matches, not even an
        // empty choice. E.g. "inv  dcs" against {"Carrier","CTCSS","DCS","INV DCS"} returns 3;
        // "dcs2" throws naming all four, as the list is complete only once no choice matched.
        if (CollapsedLower(text) == CollapsedLower(choices[i]) && !CollapsedLower(text).empty())
            return i;
        list += (i ? ", " : "") + choices[i];
    }
    throw BadInput{what + " must be one of " + list + ", not '" + text + "'"};
}

CommandLine::CommandLine(std::vector<CommandSpec> commands) : m_commands(std::move(commands)) {}

const CommandSpec *CommandLine::find(const std::string &name) const
{
    // Exact match on the whole name, first row wins; group commands are found by their two-word
    // name, e.g. "fleet write".
    for (const CommandSpec &command : m_commands) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

std::string CommandLine::synopsis(const CommandSpec &command)
{
    // Required options come first, then positionals (optional ones bracketed), then optional
    // options with "..." for repeatable ones. For fleet read: "fleet read -d FOLDER [MANIFEST]
    // [--port PORT]... [--against FILE] [--baud BAUD] [--report FILE]".
    std::string out = command.name;
    for (const OptionSpec &option : command.options) {
        if (!option.required.empty())
            out += " " + Spelled(option);
    }
    for (const PositionalSpec &word : command.positionals)
        out += word.optional ? " [" + word.name + "]" : " " + word.name;
    for (const OptionSpec &option : command.options) {
        if (option.required.empty())
            out += " [" + Spelled(option) + "]" + (option.repeatable ? "..." : "");
    }
    return out;
}

std::string CommandLine::help(const CommandSpec &command)
{
    // Positionals first, then the command's options and finally -h/--help, each as a left column
    // and its help text.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const PositionalSpec &word : command.positionals)
        rows.emplace_back(word.name, word.help);
    std::vector<OptionSpec> options = command.options;
    options.push_back(kHelpOption);
    for (const OptionSpec &option : options) {
        std::string names;
        for (const std::string &name : option.names)
            names += (names.empty() ? "" : ", ") + OptionWord(name);
        if (option.kind != ValueKind::None)
            names += " " + option.valueName;
        rows.emplace_back(names, option.help + (option.required.empty() ? "" : " (required)"));
    }
    // width is the widest left column, so every help text starts in the same column.
    std::size_t width = 0;
    for (const auto &row : rows)
        width = std::max(width, row.first.size());

    std::string out = "usage: qtx750-cli " + synopsis(command) + "\n\n" + command.summary + "\n\n";
    for (const auto &row : rows)
        out += "  " + Padded(row.first, width) + "  " + row.second + "\n";
    return out;
}

Invocation CommandLine::parse(const CommandSpec &command, const std::vector<std::string> &words)
{
    // The hand checks come first so that a value which looks like an option is reported with these
    // messages rather than Qt's.
    CheckValues(command, words);

    QCommandLineParser parser;
    // "-o" and "--output" alike name options; "-fast" is one unknown option, not -f -a -s -t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    std::vector<OptionSpec> options = command.options;
    options.push_back(kHelpOption);
    // Every option is registered under all its names; value options get their value name so Qt
    // takes the next word as their value.
    for (const OptionSpec &option : options) {
        QStringList names;
        for (const std::string &name : option.names)
            names << QString::fromStdString(name);
        parser.addOption(option.kind == ValueKind::None
                             ? QCommandLineOption(names)
                             : QCommandLineOption(names, QString(), QString::fromStdString(option.valueName)));
    }

    // The bytes each stand-in brings back.
    std::vector<std::string> typed;
    // Qt's parse skips the first element as the program name.
    QStringList arguments{QStringLiteral("qtx750-cli")};
    bool optionsEnded = false;
    for (const std::string &word : words) {
        // Only words before "--" that start with '-' reach Qt as typed; every other word, even an
        // empty one, is recorded in typed and replaced by its marker.
        const bool maybeOption = !optionsEnded && !word.empty() && word[0] == '-';
        const auto assign = word.find('=');
        if (!maybeOption) {
            arguments << StandIn(typed.size());
            typed.push_back(word);
        } else if (assign != std::string::npos && assign > 1) {
            arguments << QString::fromLocal8Bit(word.substr(0, assign + 1).c_str()) + StandIn(typed.size());
            typed.push_back(word.substr(assign + 1));
        } else {
            arguments << QString::fromLocal8Bit(word.c_str());
        }
        // Set after the word itself, so "--" still reaches Qt and ends option parsing there too.
        optionsEnded = optionsEnded || word == "--";
    }
    // Qt reports only the name of an unknown option, so the loop finds the word as typed and
    // "--colour=red" is quoted whole; other errors pass Qt's own text through.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const std::string name = unknown.front().toLocal8Bit().toStdString();
            std::string typed = OptionWord(name);
            for (const std::string &word : words) {
                if (OptionNameIn(word) == name) {
                    typed = word;
                    break;
                }
            }
            throw Misuse(command, "unknown option '" + typed + "'");
        }
        throw Misuse(command, parser.errorText().toLocal8Bit().toStdString());
    }

    Invocation invocation;
    // --help ends parsing here: positionals and required options are not checked, so "dump --help"
    // works without FILE.
    if (parser.isSet(QStringLiteral("help"))) {
        invocation.m_flags.insert("help");
        return invocation;
    }
    // Each option is stored under its first name, whichever name was typed; the help row is not in
    // command.options and is not copied.
    for (const OptionSpec &option : command.options) {
        const QString name = QString::fromStdString(option.names.front());
        if (!parser.isSet(name))
            continue;
        if (option.kind == ValueKind::None) {
            invocation.m_flags.insert(option.names.front());
            continue;
        }
        const QStringList values = parser.values(name);
        if (option.repeatable) {
            for (const QString &v : values)
                invocation.m_lists[option.names.front()].push_back(Original(v, typed));
            continue;
        }
        // A non-repeatable option given twice is refused rather than one value silently winning.
        if (values.size() > 1)
            throw Misuse(command, "option " + OptionWord(option.names.front()) + " given twice");
        invocation.m_values[option.names.front()] = Original(values.front(), typed);
    }
    for (const QString &word : parser.positionalArguments())
        invocation.m_positional.push_back(Original(word, typed));

    const std::vector<std::string> &given = invocation.m_positional;
    // Example: set-band given only FILE has one of its two required words, so the message is "BAND
    // is missing"; a third word would be quoted as unexpected.
    if (given.size() < RequiredPositionals(command))
        throw Misuse(command, command.positionals[given.size()].name + " is missing");
    if (given.size() > command.positionals.size())
        throw Misuse(command, "unexpected word '" + given[command.positionals.size()] + "'");
    for (const OptionSpec &option : command.options) {
        if (!option.required.empty() && !invocation.isSet(option.names.front()))
            throw Misuse(command, Spelled(option) + " is required: " + option.required);
    }
    return invocation;
}

std::string CommandLine::groupOverview(const std::string &group) const
{
    std::string out;
    // Lines after the first are indented by seven spaces to line up under "usage: "; a group with
    // no commands yields only the closing hint.
    for (const CommandSpec &command : m_commands) {
        if (GroupOf(command.name) == group)
            out += (out.empty() ? "usage: qtx750-cli " : "       qtx750-cli ") + synopsis(command) + "\n";
    }
    return out + "\n'qtx750-cli " + group + " COMMAND --help' describes one of them.\n";
}

std::string CommandLine::overview() const
{
    std::string out = "usage: qtx750-cli COMMAND ...\n";
    for (const CommandSpec &command : m_commands)
        out += "  qtx750-cli " + synopsis(command) + "\n";
    out += "\n'qtx750-cli COMMAND --help' describes one command; 'qtx750-cli --version' names this version.\n";
    return out;
}

int CommandLine::runCommand(const CommandSpec &command, const std::vector<std::string> &words) const
{
    // BadInput thrown by parse or by the command's own run is printed and ends with status 2;
    // other exceptions are not caught here.
    try {
        const Invocation invocation = parse(command, words);
        if (invocation.isSet("help")) {
            std::fputs(help(command).c_str(), stdout);
            return kExitOk;
        }
        return command.run(invocation);
    } catch (const BadInput &bad) {
        PrintBadInput(bad);
        return kExitBadInput;
    }
}

int CommandLine::run(int argc, char *argv[]) const
{
    // No command at all is an error, so the list goes to stderr with status 2, whereas an
    // asked-for list goes to stdout with status 0.
    if (argc < 2) {
        std::fputs(overview().c_str(), stderr);
        return kExitBadInput;
    }
    const std::string first = argv[1];
    const std::vector<std::string> words(argv + 2, argv + argc);
    if (first == "--help" || first == "-h" || (first == "help" && words.empty())) {
        std::fputs(overview().c_str(), stdout);
        return kExitOk;
    }
    if (first == "--version" || first == "-V") {
        std::printf("qtx750-cli %s\n", QTX_VERSION_TEXT);
        return kExitOk;
    }
    // The help forms are tried in order: "help CMD", then "help GROUP", then "help GROUP CMD".
    if (first == "help" && words.size() == 1 && find(words.front())) {
        std::fputs(help(*find(words.front())).c_str(), stdout);
        return kExitOk;
    }
    const auto isGroup = [this](const std::string &name) {
        return std::any_of(m_commands.begin(), m_commands.end(),
                           [&](const CommandSpec &command) { return GroupOf(command.name) == name; });
    };
    if (first == "help" && words.size() == 1 && isGroup(words.front())) {
        std::fputs(groupOverview(words.front()).c_str(), stdout);
        return kExitOk;
    }
    if (first == "help" && words.size() == 2 && find(words[0] + " " + words[1])) {
        std::fputs(help(*find(words[0] + " " + words[1])).c_str(), stdout);
        return kExitOk;
    }
    // A one-word command is looked up before a two-word group command, and both before a bare
    // group name.
    if (const CommandSpec *command = find(first))
        return runCommand(*command, words);
    // A command of a group: "fleet write ...".
    if (!words.empty()) {
        if (const CommandSpec *command = find(first + " " + words.front()))
            return runCommand(*command, std::vector<std::string>(words.begin() + 1, words.end()));
    }
    // A group name alone, or with an unknown second word, prints the group's commands; only "GROUP
    // --help" or "GROUP -h" exits 0. "fleet bogus" prints "unknown command 'fleet bogus'" and the
    // group list to stderr with status 2.
    if (isGroup(first)) {
        const bool asked = words.size() == 1 && (words.front() == "--help" || words.front() == "-h");
        if (!asked && !words.empty())
            PrintBadInput(BadInput{"unknown command '" + first + " " + words.front() + "'"});
        std::fputs(groupOverview(first).c_str(), asked ? stdout : stderr);
        return asked ? kExitOk : kExitBadInput;
    }

    // For "help X" the unmatched word is X; a leading '-' makes it an unknown option, so "-x"
    // gives "unknown option '-x'".
    const std::string what = first == "help" ? (words.empty() ? "" : words.front()) : first;
    PrintBadInput(BadInput{(!what.empty() && what[0] == '-' ? "unknown option '" : "unknown command '") + what + "'"});
    std::fputs(overview().c_str(), stderr);
    return kExitBadInput;
}

}  // namespace qtx::cli
