/*
 * Turns the command line into an Options value in two stages, and words the help and version
 * texts. The first stage scans argv with getopt_long, driven by one table of options, and gathers
 * what it finds, with the first mistake, in a Given. The second copies that into the caller's
 * Options, picks the action and applies the rules between options, stopping at the first one
 * broken. The scan works through getopt's global variables, so two scans must not run at once. The
 * caller prints the texts and mistakes; here they are only built as strings.
 */
#include "app/options.hpp"

#include <getopt.h>

#include <array>
#include <string_view>
#include <vector>

#include "app/translation.hpp"
#include "base/licence.hpp"

namespace quarn {
namespace {

constexpr const char* program = "quarn-drill";

// Above any byte, so that optopt tells a long option's mistake from an unknown short one.
enum Id : int {
    // The rest count up from here, so version is 257 and folder 259. getopt_long gives these back
    // as its result, while a short option comes back as its own letter.
    help = 256,
    version,
    scores,
    folder,
    translation,
    serve,
    max_players,
    user,
    teacher_key_file,
    idle_minutes,
    host,
    quiet,
    store,
    export_files,
    import_files,
};

// One option of the command line. `value` says what its value is called in a mistake; an
// option without one takes none. A new option is one row here, one case in take_option and
// one entry of the help.
struct OptionSpec {
    const char* name;
    char short_name;  // 0 for none
    Id id;
    // Null for an option without a value. read_arguments tells getopt by this whether to demand
    // one, so take_option may read the value unchecked only where this is set.
    const char* value;
};
// Both getopt tables and the wording of refusals are built from these rows, so an id or short
// letter must not appear twice: spec_of stops at the first match.
constexpr OptionSpec specs[] = {
    {"help", 'h', help, nullptr},
    {"version", 'V', version, nullptr},
    {"scores", 0, scores, nullptr},
    {"folder", 0, folder, "a folder name"},
    {"translation", 0, translation, "a translation name"},
    {"serve", 0, serve, "[ADDRESS:]PORT"},
    {"max-players", 0, max_players, "a number of players"},
    {"user", 0, user, "a user name"},
    {"teacher-key-file", 0, teacher_key_file, "a file name"},
    {"idle-minutes", 0, idle_minutes, "a number of minutes"},
    {"host", 0, host, "a host name"},
    {"quiet", 0, quiet, nullptr},
    {"store", 0, store, "a PostgreSQL URI"},
    {"export", 0, export_files, "a folder name"},
    {"import", 0, import_files, "a folder name"},
};

// Takes either form getopt reports: 'h' and 256 both find the help row. The test for a short name
// of 0 matters because optopt can be 0, which would otherwise match the first row that has no
// letter.
const OptionSpec* spec_of(int id_or_short) {
    for (const OptionSpec& s : specs)
        if (s.id == id_or_short || (s.short_name != 0 && s.short_name == id_or_short)) return &s;
    return nullptr;
}

std::string with_hint(const std::string& what) {
    return std::string(program) + ": " + what + " (try " + program + " --help)";
}

// What the line holds, option by option, before any rule between options applies.
struct Given {
    bool help = false, version = false, scores = false, quiet = false;
    std::optional<std::string> folder;
    std::optional<std::string> translation;
    std::optional<std::string> serve, user;
    std::optional<int> max_players;
    std::optional<std::string> teacher_key_file;
    // Kept as typed once positive_decimal has passed it; parse_options makes the number and hands
    // on the text beside it.
    std::optional<std::string> idle_minutes;
    std::optional<std::string> store, export_folder, import_folder;
    // The one option that gathers: each --host adds a name, while for the other options with a
    // value a later good one replaces the earlier.
    std::vector<std::string> hosts;
    std::string mistake;  // the first one, already worded with its hint

    // Later mistakes are dropped, so the player is told of the one the scan met first.
    void fail(std::string line) {
        if (mistake.empty()) mistake = std::move(line);
    }
};

// Digits with at most one decimal point among or before them, above zero, below 100000.
bool positive_decimal(std::string_view text) {
    // Without a point, find gives npos: the whole text is then the whole part and the fraction is
    // empty.
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view part = point == text.npos ? "" : text.substr(point + 1);
    const auto digits = [](std::string_view d) {
        return d.find_first_not_of("0123456789") == d.npos;
    };
    // A second point lands in the fraction and fails there: "1.2.3" splits into "1" and "2.3".
    // Five digits before the point keep the number below 100000, and the two limits together keep
    // std::stod in parse_options well within its range.
    if (!digits(whole) || !digits(part) || whole.size() > 5 || part.size() > 9) return false;
    // Refuses "" and "."; "12." and ".5" pass, as one side is enough.
    if (whole.empty() && part.empty()) return false;
    // Joins both sides and looks for a digit other than 0: "0.50" gives "050" and passes, "0.0"
    // gives "00" and is refused.
    return (std::string(whole) + std::string(part)).find_first_not_of('0') != std::string::npos;
}

// A name a browser may put in Host: a DNS name or an IPv4 address (letters, digits, '-' and
// '.'), or an IPv6 address, bare or in brackets. No port: any port of the name is its.
bool host_name(std::string_view text) {
    // The brackets come off for the check alone: "[::1]" is tested as "::1", but take_option
    // stores the name as it was typed. "[]" becomes empty and is refused below.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    // 253 characters is the longest a DNS name can be when written out.
    if (text.empty() || text.size() > 253) return false;
    // A colon marks an IPv6 address, so only hex digits, colons and points may stand beside it;
    // the point allows forms such as ::ffff:10.0.0.1. A name with a port, such as
    // quarn.example:80, fails here on its other letters.
    if (text.find(':') != text.npos)
        return text.find_first_not_of("0123456789abcdefABCDEF:.") == text.npos;
    return text.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.") == text.npos &&
           text.front() != '.' && text.front() != '-';
}

// Records one recognised option and its value.
void take_option(const OptionSpec& s, const char* value, Given& g) {
    // `value` is getopt's optarg: null for options that take none, so their cases must not touch
    // it. A case that fails returns before storing, and the field keeps what it had.
    switch (s.id) {
        case help:
            g.help = true;
            break;
        case version:
            g.version = true;
            break;
        case scores:
            g.scores = true;
            break;
        case folder:
            // getopt accepts an empty value, as in --folder= or --folder "", so emptiness has to
            // be refused here.
            if (*value == '\0') return g.fail(with_hint("--folder needs a folder name"));
            g.folder = value;
            break;
        case translation:
            // Any other name may be a Bible module, which the command looks for.
            g.translation = value;
            break;
        case serve:
            // Stored unchecked: the address and port are not taken apart in this scan.
            g.serve = value;
            break;
        case max_players: {
            const std::string n = value;
            // The order matters: the length and digit tests come before std::stoi, which would
            // throw on an empty, wordy or oversized text. "00020" passes as 20, "0" fails the last
            // test and "100000" the length.
            if (n.empty() || n.size() > 5 || n.find_first_not_of("0123456789") != n.npos ||
                std::stoi(n) < 1)
                return g.fail(with_hint("--max-players needs a number of players from 1 to 99999"));
            g.max_players = std::stoi(n);
            break;
        }
        case user:
            if (*value == '\0') return g.fail(with_hint("--user needs a user name"));
            g.user = value;
            break;
        case teacher_key_file:
            if (*value == '\0') return g.fail(with_hint("--teacher-key-file needs a file name"));
            g.teacher_key_file = value;
            break;
        case idle_minutes:
            if (!positive_decimal(value))
                return g.fail(with_hint(
                    "--idle-minutes needs a number of minutes above 0, such as 20 or 0.5"));
            g.idle_minutes = value;
            break;
        case host:
            if (!host_name(value))
                return g.fail(
                    with_hint("--host needs the name pupils type or a proxy passes, such as "
                              "quarn.school.example, without a port"));
            g.hosts.emplace_back(value);
            break;
        case quiet:
            g.quiet = true;
            break;
        case store:
            if (*value == '\0') return g.fail(with_hint("--store needs a PostgreSQL URI"));
            g.store = value;
            break;
        case export_files:
            if (*value == '\0') return g.fail(with_hint("--export needs a folder name"));
            g.export_folder = value;
            break;
        case import_files:
            if (*value == '\0') return g.fail(with_hint("--import needs a folder name"));
            g.import_folder = value;
            break;
    }
}

// The words for what getopt refused: `code` is ':' for a missing value, else '?'.
std::string refusal(int code, const char* arg) {
    // getopt leaves in optopt the id of a known long option it refused, the letter of an unknown
    // short one, or 0 for an unknown long one.
    const OptionSpec* s = spec_of(optopt);
    // For --folder at the end of the line, optopt is 259 and the words are "option '--folder'
    // needs a folder name". ':' comes only for options that require a value, so s->value is not
    // null here.
    if (code == ':' && s) return "option '--" + std::string(s->name) + "' needs " + s->value;
    // A known long option given a value it does not take.
    if (s && optopt >= 256) return "option '--" + std::string(s->name) + "' takes no argument";
    // The letter is taken from optopt because short options can be run together: in -hx the
    // argument is "-hx" but the unknown option is '-x'.
    if (optopt > 0 && optopt < 256) return "unknown option '-" + std::string(1, char(optopt)) + "'";
    // An unknown long option, or a shortened one that fits several, can only be shown as it was
    // typed.
    return "unknown option '" + std::string(arg) + "'";
}

// Every option and argument of the line, read with getopt_long; a mistake is kept and the
// reading goes on, so that a --help anywhere is seen.
Given read_arguments(int argc, char* const argv[]) {
    // Built once, on the first call. The extra last element stays all zero, which is how
    // getopt_long finds the end of the table. The null flag pointer in each row makes getopt_long
    // return the id itself.
    static const auto long_options = [] {
        std::array<option, std::size(specs) + 1> table{};
        for (std::size_t i = 0; i < std::size(specs); ++i)
            table[i] = {specs[i].name, specs[i].value ? required_argument : no_argument, nullptr,
                        specs[i].id};
        return table;
    }();
    static const std::string short_options = [] {
        // The leading ':' tells a missing value from an unknown option.
        std::string text = ":";
        // With the present table the text comes to ":hV"; a short option with a value would have a
        // ':' after its letter.
        for (const OptionSpec& s : specs)
            if (s.short_name) text += std::string(1, s.short_name) + (s.value ? ":" : "");
        return text;
    }();
    Given g;
    // getopt keeps its place in globals: 0 starts a fresh scan, and we word the errors.
    optind = 0;
    opterr = 0;
    // Ends at -1, when no options are left. The null last argument declines the row index, as the
    // returned id is enough to find the row.
    for (int c; (c = getopt_long(argc, argv, short_options.c_str(), long_options.data(),
                                 nullptr)) != -1;) {
        // ':' and '?' are getopt's codes for a mistake, so they are kept from spec_of; no option
        // may use either as its short letter.
        if (const OptionSpec* s = c == ':' || c == '?' ? nullptr : spec_of(c)) {
            take_option(*s, optarg, g);
            continue;
        }
        // getopt has moved past a long option by now, but not always past a short one.
        g.fail(with_hint(refusal(c, argv[optind - 1])));
    }
    // getopt_long normally moves plain arguments behind the options, so optind stands at the first
    // of them. They are looked at last: in "quarn-drill foo --bad" the mistake reported is --bad,
    // not foo. The move also means argv may come back in another order.
    if (optind < argc) g.fail(with_hint(std::string("unexpected argument '") + argv[optind] + "'"));
    return g;
}

// The order is a ranking, and parse_options leans on it. Help beats everything; --translation
// beats --scores, and serving comes after the other commands, so a clash shows as an action other
// than the one an option asked for.
Action action_of(const Given& g) {
    return g.help            ? Action::help
           : g.version       ? Action::version
           : g.translation   ? Action::translation
           : g.scores        ? Action::scores
           : g.export_folder ? Action::export_store
           : g.import_folder ? Action::import_store
           : g.serve         ? Action::serve
                             : Action::play;
}

// Wraps `text` into lines of at most 79 columns, the first after `first`, every line
// indented by `indent` blanks. A word longer than the room stands alone on its line.
std::string wrapped(std::string_view first, std::string_view text, std::size_t indent) {
    // Counts the indent and the blanks between words, but not the newline.
    constexpr std::size_t width = 79;
    std::string out(first);
    std::string line;
    // A short `first` shares its line with the text: "  --host NAME" is 13 characters, so 9 blanks
    // bring it to column 22. One as long as the indent or longer, such as "  --teacher-key-file
    // FILE" with 25, gets a line of its own. An empty one with indent 0 adds nothing.
    if (out.size() < indent) {
        line = out + std::string(indent - out.size(), ' ');
        out.clear();
    } else if (!out.empty()) {
        out += '\n';
    }
    if (line.empty()) line = std::string(indent, ' ');
    bool line_has_word = false;
    for (std::size_t at = 0; at < text.size();) {
        // Without another blank the word runs to the end of the text; `at` then passes the size
        // and the loop ends.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        at = end + 1;
        // Blanks in a row, or at the start, give empty words; skipping them closes the gap to one
        // blank.
        if (word.empty()) continue;
        // Asks for a word rather than a non-empty line, as the indent already fills the line; a
        // word too long for any line would otherwise leave a blank one before it. A line of 70
        // characters takes a word of 8, since 70 + 1 + 8 is 79, but not one of 9.
        if (line_has_word && line.size() + 1 + word.size() > width) {
            out += line + '\n';
            line = std::string(indent, ' ');
            line_has_word = false;
        }
        if (line_has_word) line += ' ';
        line += word;
        line_has_word = true;
    }
    return out + line + '\n';
}

// One option of the help: its names, then what it does.
std::string option_help(std::string_view names, std::string_view text) {
    // 22 is the column where descriptions start; the list of translations in usage_text sits two
    // further in and must move with it.
    return wrapped("  " + std::string(names), text, 22);
}

}  // namespace

// Gives false with `error` set, ready to print, or true with `error` untouched. `out` is filled
// from the line in both cases, so its contents may be acted on only after true.
bool parse_options(int argc, char* const argv[], Options& out, std::string& error) {
    const Given g = read_arguments(argc, argv);
    out = Options{};
    out.folder = g.folder;
    out.translation = g.translation;
    // An unknown name is no mistake here: the field stays empty, and run_command takes the name as
    // "list" or looks for a module.
    if (g.translation) out.supplied_translation = find_translation(*g.translation);
    out.serve = g.serve;
    // Without --max-players the default that Options{} brought stays.
    out.max_players = g.max_players.value_or(out.max_players);
    out.user = g.user;
    out.teacher_key_file = g.teacher_key_file;
    out.hosts = g.hosts;
    if (g.idle_minutes) {
        out.idle_minutes = std::stod(*g.idle_minutes);
        out.idle_minutes_text = *g.idle_minutes;
    }
    out.quiet = g.quiet;
    out.store = g.store;
    // If both were given the choice is of no matter, as the pair is refused below.
    out.transfer_folder = g.export_folder ? g.export_folder : g.import_folder;
    // Must be set before the mistake is looked at, or help could not win over it.
    out.action = action_of(g);
    // Asked for help, a player gets it, whatever else the line holds.
    if (out.action == Action::help) return true;
    if (!g.mistake.empty()) {
        error = g.mistake;
        return false;
    }
    // One only reads and the other writes: done together, --scores would change the folder.
    if (out.action == Action::translation && g.scores) {
        error = with_hint("--translation and --scores are separate commands; give one at a time");
        return false;
    }
    // --export and --import beside --serve end here too, since action_of ranks them higher.
    // --version may stand with --serve.
    if (g.serve && out.action != Action::serve && out.action != Action::version) {
        error =
            with_hint("--serve plays; give --scores and --translation as commands of their own");
        return false;
    }
    // Counts the commands that can use a store. --translation is not among them, so the rules
    // below test it separately: --export a --import b counts 2 and is refused.
    const int store_commands = (g.scores ? 1 : 0) + (g.export_folder ? 1 : 0) +
                               (g.import_folder ? 1 : 0) + (g.serve ? 1 : 0);
    if ((g.export_folder || g.import_folder) && (store_commands > 1 || g.translation)) {
        error = with_hint("--export and --import are commands of their own; give one at a time");
        return false;
    }
    // run_command reads both the store and the transfer folder unchecked for these two actions,
    // and this rule is what guarantees the store.
    if ((g.export_folder || g.import_folder) && !g.store) {
        error = with_hint("--export and --import need the store: --store URI");
        return false;
    }
    // A count of 0 means a plain game, which keeps its data in the folder, so a store there would
    // go unused without a word.
    if (g.store && (store_commands == 0 || g.translation) && out.action != Action::version) {
        error = with_hint("--store goes with --serve, --scores, --export or --import");
        return false;
    }
    // Tests what was given rather than the values in `out`, where a default could not be told from
    // a typed value.
    if ((g.max_players || g.user || g.teacher_key_file || g.idle_minutes || !g.hosts.empty() ||
         g.quiet) &&
        !g.serve) {
        error = with_hint(
            "--max-players, --user, --teacher-key-file, --idle-minutes, --host and --quiet go with "
            "--serve");
        return false;
    }
    return true;
}

// `supplied` is the folder of the supplied data files; without one, the line naming it is left
// out.
std::string usage_text(const std::optional<std::string>& supplied) {
    std::string text =
        "Usage: quarn-drill [--folder DIR]\n"
        "       quarn-drill --scores [--folder DIR]\n"
        "       quarn-drill --translation NAME [--folder DIR]\n"
        "       quarn-drill --serve [ADDRESS:]PORT [--max-players N] [--user NAME]\n"
        "                   [--teacher-key-file FILE] [--idle-minutes M] [--host NAME]\n"
        "                   [--quiet]\n"
        "                   [--folder DIR] [--store URI]\n"
        "       quarn-drill --store URI --scores | --export DIR | --import DIR\n"
        "       quarn-drill --help | --version\n"
        "\n";
    text += wrapped("",
                    "Bible Quarn Drill, a timed verse-finding quiz for one or two players in a "
                    "terminal.",
                    0);
    text += "\n";
    text += option_help("--folder DIR",
                        "play in DIR; a DIR that holds none of the data files is made and "
                        "seeded with copies of the supplied ones");
    text += option_help("--scores",
                        "print the high-score list of the playing folder, best first, and the "
                        "translation in use");
    text +=
        option_help("--translation NAME",
                    "make the supplied verse bank of translation NAME the Quarn.Dat of the "
                    "playing folder, and exit; a Quarn.Dat that is none of the supplied banks is "
                    "kept as Quarn.Dat.bak first. NAME is one of:");
    // Keys start at column 24 and names at 32. A key must be shorter than 8 characters to leave a
    // gap; beyond 8 the unsigned subtraction would wrap and the string could not be made.
    for (const Translation& t : translations)
        text += std::string(24, ' ') + t.key +
                std::string(8 - std::string_view(t.key).size(), ' ') + t.name + "\n";
    // With no option name the text still starts at column 22, so it reads on from the
    // --translation entry above the list.
    text += option_help("",
                        "or an installed Bible module, made a bank by quarn-bank; "
                        "--translation list lists them all");
    text += option_help("--serve [ADDRESS:]PORT",
                        "serve the game to web browsers at http://ADDRESS:PORT/, one game per "
                        "page, until stopped with Ctrl+C or SIGTERM; ADDRESS defaults to "
                        "127.0.0.1 (this machine only): give 0.0.0.0 to let others on the "
                        "network play; PORT 0 takes a free port");
    // The default is written out by hand, here and for --idle-minutes, so a change of the one in
    // Options needs a change here.
    text += option_help("--max-players N", "with --serve: at most N games at once (default 100)");
    text += option_help("--user NAME",
                        "with --serve started as root, which needs it: run as user NAME, "
                        "after taking the port");
    text += option_help("--teacher-key-file FILE",
                        "with --serve: the key of the teacher's page is the first line of FILE "
                        "(22 to 256 characters of A-Z a-z 0-9 - _ . ~), instead of a new one "
                        "at each start; FILE must be readable by its owner only, or be root's "
                        "and readable by its group");
    text += option_help("--idle-minutes M",
                        "with --serve: a game that has waited M minutes for a key ends "
                        "(default 20); M may have a fraction, such as 0.5");
    text += option_help("--host NAME",
                        "with --serve: a name the server is reached by, besides its address "
                        "(and, at 0.0.0.0 or ::, this machine's names and addresses), such as "
                        "the name pupils type or a reverse proxy passes; may be given again. A "
                        "request for any other name is refused");
    text += option_help("--quiet",
                        "with --serve: write no log lines (a game's start and end, refusals, "
                        "errors) on standard error");
    text += option_help("--store URI",
                        "keep the class's run counter, high-score list and results in the "
                        "PostgreSQL database URI (a libpq URI such as "
                        "postgresql://quarn@db.example/quarn) instead of the playing folder, so "
                        "that several servers given the same URI play as one class; the verse "
                        "bank stays in the folder. The password comes from ~/.pgpass, "
                        "PGPASSFILE or a service file, never from URI. With --scores: print the "
                        "store's list");
    text += option_help("--export DIR",
                        "with --store: write the store's TOP.DAT, QDNUM.DAT and RESULTS.CSV "
                        "into DIR, which must not hold them yet");
    text += option_help("--import DIR",
                        "with --store: load the TOP.DAT, QDNUM.DAT and RESULTS.CSV of DIR into "
                        "a store that holds nothing yet");
    // This promise is kept by the early return for help in parse_options and by read_arguments
    // scanning on after a mistake.
    text += option_help("-h, --help",
                        "print this help and exit; it wins over any other argument, mistakes "
                        "included");
    text += option_help("-V, --version", "print the version and exit");
    text += "\n";
    text += wrapped("",
                    "Players look each verse up in their own printed Bible and type its first "
                    "word, so the verse bank must be from the same translation as their Bible. "
                    "Four banks are supplied, with the same verses: the New International "
                    "Version (2011 text, the one a new folder starts with), the King James "
                    "Version, the World English Bible and the Reina-Valera 1909; quarn-bank "
                    "makes one from any installed Bible module. To play with a King James "
                    "Bible: quarn-drill --translation kjv (and --translation niv to go back). "
                    "The run counter and the high-score list stay as they are.",
                    0);
    text += "\n";
    // A separate call makes a separate paragraph: wrapped knows only blanks as breaks, so a
    // newline inside its text would be counted as part of a word.
    text += wrapped("",
                    "The game plays in the folder it is started from when that folder holds "
                    "any of its data files (Quarn.Dat, QDNUM.DAT, TOP.DAT); otherwise in "
                    "$XDG_DATA_HOME/quarn-drill (by default ~/.local/share/quarn-drill), made "
                    "on first use and seeded with copies of the supplied data files; seeding "
                    "never overwrites a file already there.",
                    0);
    // On a line of its own, whatever its length, so that a script can find the folder.
    if (supplied) text += "The supplied data files are in " + *supplied + ".\n";
    return text;
}

std::string version_text(const std::optional<std::string>& supplied) {
    // QUARN_VERSION has to be a quoted string, as it is joined to the literals beside it when
    // compiled. The licence text is added as it is, so its own last newline is what puts the
    // folder on a new line.
    std::string text = std::string(program) + " " QUARN_VERSION "\n" + licence_line;
    if (supplied) text += "The supplied data files are in " + *supplied + ".\n";
    return text;
}

}  // namespace quarn
