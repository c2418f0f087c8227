/*
 * Turns the command line into an Options value and words the texts the program can print about
 * itself. parse_options gathers the flags in one getopt_long scan, stops at the first mistake with
 * a one-line error, and settles on a single action only once the whole line has been read. It
 * prints nothing itself: the caller gets true with the options, or false with the error text. The
 * scan works through getopt's global variables, so two parses must not run at the same time.
 */
#include "flow/options.hpp"

#include <getopt.h>

namespace quarn {
namespace {

// usage_text spells this name out in its own text, so a change here has to be made there too.
constexpr const char* program = "quarn-drill";

// "--folder needs a folder name" becomes "quarn-drill: --folder needs a folder name (try
// quarn-drill --help)".
std::string with_hint(const std::string& what) {
    return std::string(program) + ": " + what + " (try " + program + " --help)";
}

}  // namespace

bool parse_options(int argc, char* const argv[], Options& out, std::string& error) {
    // Above any byte, so that optopt tells a long option's mistake from an unknown short one.
    enum : int { help = 256, version, scores, folder };
    // With a null flag pointer getopt_long returns the value in the last column, which the switch
    // below tests. It also accepts a shortened name that fits one option only, such as --fold.
    static const option long_options[] = {
        {"help", no_argument, nullptr, help},
        {"version", no_argument, nullptr, version},
        {"scores", no_argument, nullptr, scores},
        {"folder", required_argument, nullptr, folder},
        {nullptr, 0, nullptr, 0},
    };
    out = Options{};
    // Flags are noted rather than acted on, so that their order does not matter and a mistake
    // after --help is still reported.
    bool want_help = false, want_version = false, want_scores = false;
    // getopt keeps its place in globals: 0 starts a fresh scan, and we word the errors.
    optind = 0;
    opterr = 0;
    // The leading ':' tells a missing argument from an unknown option.
    for (int c; (c = getopt_long(argc, argv, ":", long_options, nullptr)) != -1;) {
        switch (c) {
            case help:
                want_help = true;
                break;
            case version:
                want_version = true;
                break;
            case scores:
                want_scores = true;
                break;
            case folder:
                // Reached by "--folder=" or an empty quoted argument; getopt itself counts both as
                // an argument given.
                if (*optarg == '\0') {
                    error = with_hint("--folder needs a folder name");
                    return false;
                }
                // When --folder is given more than once, the last one stands.
                out.folder = optarg;
                break;
            case ':':
                error =
                    with_hint(std::string("option '") + argv[optind - 1] + "' needs a folder name");
                return false;
            default: {
                // getopt has moved past a long option by now, but not always past a short one.
                const std::string what = optopt > 0 && optopt < 256
                                             ? std::string("-") + static_cast<char>(optopt)
                                             : std::string(argv[optind - 1]);
                // For "-xy" the scan is still inside the word after x, so argv[optind - 1] would
                // be the word before it; optopt gives "-x" instead. For "--bogus" optopt is 0 and
                // the whole word is quoted.
                error = with_hint("unknown option '" + what + "'");
                return false;
            }
        }
    }
    // The scan ends with optind at the first word that is no option; the game takes none.
    if (optind < argc) {
        error = with_hint(std::string("unexpected argument '") + argv[optind] + "'");
        return false;
    }
    // Help wins over version, and version over scores; a folder given beside them stays in out.
    out.action = want_help      ? Action::help
                 : want_version ? Action::version
                 : want_scores  ? Action::scores
                                : Action::play;
    return true;
}

std::string usage_text(const std::optional<std::string>& supplied) {
    std::string text =
        "Usage: quarn-drill [--folder DIR]\n"
        "       quarn-drill --scores [--folder DIR]\n"
        "       quarn-drill --help | --version\n"
        "\n"
        "Bible Quarn Drill, a timed verse-finding quiz for one or two players in a terminal.\n"
        "\n"
        "  --folder DIR  play in DIR; a DIR that holds none of the data files is made and\n"
        "                seeded with copies of the supplied ones\n"
        "  --scores      print the high-score list of the playing folder, best first\n"
        "  --help        print this help\n"
        "  --version     print the version\n"
        "\n"
        "The game plays in the folder it is started from when that folder holds any of its\n"
        "data files (Quarn.Dat, QDNUM.DAT, TOP.DAT); otherwise in $XDG_DATA_HOME/quarn-drill\n"
        "(by default ~/.local/share/quarn-drill), made on first use and seeded with copies of\n"
        "the supplied data files. Files already there are never overwritten.\n";
    if (supplied) text += "The supplied data files are in " + *supplied + ".\n";
    return text;
}

// QUARN_VERSION has to be a string literal, for it is joined to its neighbours at compile time.
std::string version_text() {
    return std::string(program) + " " QUARN_VERSION "\n";
}

}  // namespace quarn
