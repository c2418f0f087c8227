// Rewrites the high-score file of a folder over and over, alternating two lists, until it is
// killed; rewrite_kill_test.sh kills it at random moments and checks what the file holds.
//   rewrite_loop FOLDER write a|b   writes one list once (the expected bytes)
//   rewrite_loop FOLDER loop        alternates the two lists forever
#include <cstdio>
#include <cstring>
#include <string>

#include "data/high_score_file.hpp"

namespace {

// Two lists of different lengths, so that a half-written file matches neither.
quarn::HighScoreTable list(char which) {
    quarn::HighScoreTable t;
    for (int p = 1; p <= quarn::high_scores_kept; ++p) {
        const std::string n = std::to_string(p);
        t.at(p) = which == 'a' ? quarn::HighScoreEntry{"a" + n, "01-01-93", 1000.0f - p}
                               : quarn::HighScoreEntry{"player number " + n, "31-12-99 evening",
                                                       static_cast<float>(-p)};
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[2], "loop") == 0) {
        const quarn::HighScoreTable a = list('a'), b = list('b');
        for (;;) {
            quarn::rewrite_high_scores(b, argv[1]);
            quarn::rewrite_high_scores(a, argv[1]);
        }
    }
    if (argc == 4 && std::strcmp(argv[2], "write") == 0) {
        quarn::rewrite_high_scores(list(argv[3][0]), argv[1]);
        return 0;
    }
    std::fprintf(stderr, "usage: %s FOLDER write a|b | FOLDER loop\n", argv[0]);
    return 2;
}
