#include "app/options.hpp"

#include <getopt.h>

#include "app/translation.hpp"

namespace quarn {
namespace {

constexpr const char* program = "quarn-drill";

std::string with_hint(const std::string& what) {
    return std::string(program) + ": " + what + " (try " + program + " --help)";
}

}  // namespace

bool parse_options(int argc, char* const argv[], Options& out, std::string& error) {
    // Above any byte, so that optopt tells a long option's mistake from an unknown short one.
    enum : int { help = 256, version, scores, folder, translation };
    static const option long_options[] = {
        {"help", no_argument, nullptr, help},
        {"version", no_argument, nullptr, version},
        {"scores", no_argument, nullptr, scores},
        {"folder", required_argument, nullptr, folder},
        {"translation", required_argument, nullptr, translation},
        {nullptr, 0, nullptr, 0},
    };
    out = Options{};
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
                if (*optarg == '\0') {
                    error = with_hint("--folder needs a folder name");
                    return false;
                }
                out.folder = optarg;
                break;
            case translation:
                out.translation = find_translation(optarg);
                if (!out.translation) {
                    // The known names are the help this mistake needs.
                    error = std::string(program) + ": unknown translation '" + optarg +
                            "'; the known ones are " + known_translations();
                    return false;
                }
                break;
            case ':':
                // For a long option, getopt gives its value in optopt.
                error = with_hint(std::string("option '") + argv[optind - 1] + "' needs " +
                                  (optopt == translation ? "a translation name" : "a folder name"));
                return false;
            default: {
                // getopt has moved past a long option by now, but not always past a short one.
                const std::string what = optopt > 0 && optopt < 256
                                             ? std::string("-") + static_cast<char>(optopt)
                                             : std::string(argv[optind - 1]);
                error = with_hint("unknown option '" + what + "'");
                return false;
            }
        }
    }
    if (optind < argc) {
        error = with_hint(std::string("unexpected argument '") + argv[optind] + "'");
        return false;
    }
    out.action = want_help         ? Action::help
                 : want_version    ? Action::version
                 : out.translation ? Action::translation
                 : want_scores     ? Action::scores
                                   : Action::play;
    // One only reads and the other writes: done together, --scores would change the folder.
    if (out.action == Action::translation && want_scores) {
        error = with_hint("--translation and --scores are separate commands; give one at a time");
        return false;
    }
    return true;
}

std::string usage_text(const std::optional<std::string>& supplied) {
    std::string text =
        "Usage: quarn-drill [--folder DIR]\n"
        "       quarn-drill --scores [--folder DIR]\n"
        "       quarn-drill --translation NAME [--folder DIR]\n"
        "       quarn-drill --help | --version\n"
        "\n"
        "Bible Quarn Drill, a timed verse-finding quiz for one or two players in a terminal.\n"
        "\n"
        "  --folder DIR        play in DIR; a DIR that holds none of the data files is made and\n"
        "                      seeded with copies of the supplied ones\n"
        "  --scores            print the high-score list of the playing folder, best first, and\n"
        "                      the translation in use\n"
        "  --translation NAME  make the supplied verse bank of translation NAME the Quarn.Dat\n"
        "                      of the playing folder, and exit; a Quarn.Dat that is neither\n"
        "                      supplied bank is kept as Quarn.Dat.bak first. NAME is one of:\n";
    for (const Translation& t : translations)
        text += std::string("                        ") + t.key + "  " + t.name + "\n";
    text +=
        "  --help              print this help\n"
        "  --version           print the version\n"
        "\n"
        "Players look each verse up in their own printed Bible and type its first word, so the\n"
        "verse bank must be from the same translation as their Bible. The supplied bank has the\n"
        "first words of the New International Version (2011 text); the second, Quarn-KJV.Dat,\n"
        "those of the King James Version (public domain). To play with a King James Bible:\n"
        "quarn-drill --translation kjv (and --translation niv to go back). The run counter and\n"
        "the high-score list stay as they are.\n"
        "\n"
        "The game plays in the folder it is started from when that folder holds any of its\n"
        "data files (Quarn.Dat, QDNUM.DAT, TOP.DAT); otherwise in $XDG_DATA_HOME/quarn-drill\n"
        "(by default ~/.local/share/quarn-drill), made on first use and seeded with copies of\n"
        "the supplied data files; seeding never overwrites a file already there.\n";
    if (supplied) text += "The supplied data files are in " + *supplied + ".\n";
    return text;
}

std::string version_text() {
    return std::string(program) + " " QUARN_VERSION "\n";
}

}  // namespace quarn
