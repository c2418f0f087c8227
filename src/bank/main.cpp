// quarn-bank: makes a verse bank for Bible Quarn Drill from an installed Bible module, or lists
// the modules a bank can be made from.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank_builder.hpp"
#include "base/licence.hpp"
#include "data/fatal_error.hpp"
#include "data/record_file.hpp"
#include "data/supplied_files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quarn;

// Exit status when the command line was understood but the work could not be done: a locked
// module, refused verses, no supplied bank, a FatalError or a failed write.
constexpr int status_refused = 1;
// Exit status for a command line that cannot be followed; a module name make_bank does not know
// counts as one too.
constexpr int status_usage = 2;

const char* const usage =
    "Usage: quarn-bank [--short NAME] [--references FILE] MODULE OUTPUT\n"
    "       quarn-bank --list\n"
    "       quarn-bank --help | --version\n"
    "\n"
    "Makes a verse bank for Bible Quarn Drill from the installed Bible module\n"
    "MODULE and writes it to OUTPUT (- for standard output), or lists the installed\n"
    "Bible modules, one a line: name, language and description, separated by tabs.\n"
    "\n"
    "The bank asks the verses of the supplied Quarn.Dat (or of FILE), with their\n"
    "ids, in their order; each reference names its book as the module's language\n"
    "does, and each first word is the verse's first word as printed, in capitals.\n"
    "Its name record holds the module's description and NAME (by default the\n"
    "module's name). A verse the module lacks, an empty verse, or a word or\n"
    "reference with a letter code page 437 cannot show is listed, and no bank is\n"
    "made.\n"
    "\n"
    "  --short NAME       the short name in the name record\n"
    "  --references FILE  the bank whose verses to ask (default: the supplied\n"
    "                     Quarn.Dat)\n"
    "  --list             list the installed Bible modules\n"
    "  -h, --help         print this help\n"
    "  -V, --version      print the version\n";

// Hands back the exit status, so that main can report and leave in one statement: return
// mistake(...).
int mistake(const std::string& what) {
    std::cerr << "quarn-bank: " << what << " (try quarn-bank --help)\n";
    return status_usage;
}

// The verses of a bank, name records left out.
std::vector<BankVerse> verses_of(const fs::path& file) {
    std::vector<BankVerse> verses;
    RecordReader in(file);
    while (!in.at_end()) {
        // A record is a number and two texts, and the reader only moves forward, so all three must
        // be taken in this order on every turn.
        const float id = in.read_number();
        std::string reference = in.read_text();
        // The second text is dropped, but it must still be read: otherwise the next turn would
        // look for an id in the middle of this record.
        in.read_text();
        // Id 0 marks a name record. The others keep the file's order, which make_bank follows in
        // its refusals.
        if (id != 0) verses.push_back({static_cast<int>(id), std::move(reference)});
    }
    in.close();
    return verses;
}

// Writes `bytes` as `output` whole or not at all.
bool write_bank(const std::string& output, const std::string& bytes) {
    if (output == "-") {
        // The flush comes before the stream is tested, so that a full disk or a closed pipe shows
        // in the result. Bytes already sent cannot be taken back here; only the file branch below
        // works through a temporary.
        std::cout << bytes << std::flush;
        return static_cast<bool>(std::cout);
    }
    const fs::path file(output);
    // The temporary stands in the output's own folder because a rename cannot cross file systems.
    // With process id 4321, "out/es.dat" is first written as "out/.es.dat.tmp.4321"; the id keeps
    // two runs at once from sharing a temporary.
    const fs::path temporary =
        file.parent_path() / ("." + file.filename().string() + ".tmp." + std::to_string(getpid()));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << bytes;
        // Closing writes out what is still buffered, so the test must come after it. A failed open
        // is caught by the same test, since the stream stays in its failed state through the write
        // and the close.
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(temporary, ec);
            return false;
        }
    }
    std::error_code ec;
    // On POSIX the rename replaces an existing output in one step, so a reader sees the old bank
    // or the new one, never half of one.
    fs::rename(temporary, file, ec);
    if (ec) fs::remove(temporary, ec);
    return !ec;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string short_name;
    // Declared outside the try block because the FatalError handler needs the bank's folder.
    std::optional<fs::path> references;
    std::vector<std::string> positional;
    bool list = false, options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // After "--" even an argument that begins with a hyphen is a module or an output name.
        if (options_end) {
            positional.push_back(a);
        } else if (a == "--") {
            options_end = true;
        } else if (a == "--help" || a == "-h") {
            std::cout << usage << std::flush;
            return std::cout ? 0 : status_refused;
        } else if (a == "--version" || a == "-V") {
            const std::optional<fs::path> supplied = supplied_data_folder();
            std::cout << "quarn-bank " QUARN_VERSION "\n"
                      << licence_line
                      << (supplied ? "The supplied data files are in " + supplied->string() + ".\n"
                                   : std::string())
                      << std::flush;
            return std::cout ? 0 : status_refused;
        } else if (a == "--list") {
            // Only noted here, so that a module name later on the line is still seen and refused
            // below.
            list = true;
        } else if (a == "--short" || a == "--references") {
            // The bounds test must stand first, as args[i + 1] does not exist for the last
            // argument. The value is taken as it is, even with a leading hyphen: "--short --list"
            // makes the short name "--list".
            if (i + 1 == args.size() || args[i + 1].empty()) return mistake(a + " needs a value");
            if (a == "--short")
                short_name = args[++i];
            else
                references = fs::path(args[++i]);
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            // A lone "-" does not come here; it goes on as a positional argument, the output name
            // for standard output.
            return mistake("unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    try {
        if (list) {
            if (!positional.empty()) return mistake("--list takes no module");
            for (const BibleModule& m : bible_modules())
                std::cout << m.name << '\t' << m.language << '\t' << m.description << '\n';
            std::cout.flush();
            return std::cout ? 0 : status_refused;
        }
        if (positional.size() != 2) return mistake("give a module and an output file");
        if (!references) {
            // Looked up only without --references, so a bank can be made where the supplied files
            // are not installed.
            const std::optional<fs::path> supplied = supplied_data_folder();
            if (!supplied) {
                std::cerr << "quarn-bank: cannot find the supplied Quarn.Dat; name the verses "
                             "to ask with --references FILE\n";
                return status_refused;
            }
            references = *supplied / "Quarn.Dat";
        }
        const std::vector<BankVerse> verses = verses_of(*references);
        const std::string& module = positional[0];
        // An empty short_name can only mean that --short was not given, since an empty value is
        // refused above.
        const MadeBank bank = make_bank(module, verses, short_name.empty() ? module : short_name);
        // Tested before the refusals: nothing was read from a locked module, so they would say
        // nothing about its verses.
        if (bank.locked) {
            std::cerr << "quarn-bank: no bank made from " << module
                      << ": the module is locked and needs its key (the CipherKey= line of its "
                         ".conf file, given by whoever supplies the module)\n";
            return status_refused;
        }
        // Leaves before write_bank, so an earlier bank at the output path stays as it was.
        if (!bank.refusals.empty()) {
            std::cerr << "quarn-bank: no bank made from " << module << ", as "
                      << bank.refusals.size()
                      << (bank.refusals.size() == 1 ? " verse cannot" : " verses cannot")
                      << " be asked from it:\n";
            if (!bank.summary.empty()) std::cerr << "  " << bank.summary << '\n';
            for (const std::string& r : bank.refusals) std::cerr << "  " << r << '\n';
            return status_refused;
        }
        // Notes do not stop the bank. They go to standard error because standard output may be
        // carrying the bank itself.
        for (const std::string& n : bank.notes) std::cerr << "quarn-bank: note: " << n << '\n';
        if (!write_bank(positional[1], bank.bytes)) {
            std::cerr << "quarn-bank: cannot write " << positional[1] << ": "
                      << std::strerror(errno) << '\n';
            return status_refused;
        }
        return 0;
    } catch (const UnknownModule& e) {
        std::cerr << "quarn-bank: " << e.what() << " (quarn-bank --list lists them)\n";
        return status_usage;
    } catch (const FatalError& e) {
        // For a bank at "data/Quarn.Dat" the folder passed is "data"; it is empty when the error
        // came before a bank was chosen, as with --list alone.
        std::cerr << "quarn-bank: "
                  << report_line(e, references ? references->parent_path() : fs::path()) << '\n';
        return status_refused;
    }
}
