/*
 * Runs the request rules of the serve headers against small tables of input and expected answer,
 * one test for each rule. A test walks its rows in a loop and streams the input into the failure
 * message, so a broken row can be told from its neighbours. Rows that should be refused carry an
 * empty optional or a null pointer, and the loops compare that first, before they look inside the
 * result. Most of it is plain text in and out, but three tests also touch the machine they run on:
 * its host name, its user list and its temporary folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "serve/form_text.hpp"
#include "serve/host_names.hpp"
#include "serve/listen_address.hpp"
#include "serve/privileges.hpp"
#include "serve/web_files.hpp"

namespace quarn {
namespace {

TEST(ListenAddress, AddressAndPortOrPortAlone) {
    const struct {
        const char* text;
        std::optional<std::string> host;
        int port;
        const char* url;
    } cases[] = {
        {"8040", "127.0.0.1", 8040, "http://127.0.0.1:8040/"},
        {"0", "127.0.0.1", 0, "http://127.0.0.1:0/"},
        {"0.0.0.0:8040", "0.0.0.0", 8040, "http://0.0.0.0:8040/"},
        {"localhost:80", "127.0.0.1", 80, "http://127.0.0.1:80/"},
        {"[::1]:65535", "::1", 65535, "http://[::1]:65535/"},
        {"65536", std::nullopt, 0, ""},
        {"", std::nullopt, 0, ""},
        {"80a", std::nullopt, 0, ""},
        {"-1", std::nullopt, 0, ""},
        {"1.2.3:80", std::nullopt, 0, ""},
        {"example.org:80", std::nullopt, 0, ""},
        {"127.0.0.1:", std::nullopt, 0, ""},
        {"::1:80", std::nullopt, 0, ""},
        {"[::1]80", std::nullopt, 0, ""},
        {"[nonsense]:80", std::nullopt, 0, ""},
    };
    for (const auto& c : cases) {
        const std::optional<ListenAddress> got = parse_listen_address(c.text);
        // An ASSERT, because the lines below dereference both optionals; a mismatch ends the test
        // here. Refused rows then skip the rest, so their 0 and "" are fillers that nothing
        // compares.
        ASSERT_EQ(got.has_value(), c.host.has_value()) << c.text;
        if (!got) continue;
        EXPECT_EQ(got->host, *c.host) << c.text;
        EXPECT_EQ(got->port, c.port) << c.text;
        EXPECT_EQ(page_url(*got), c.url) << c.text;
    }
}

TEST(HostNames, OnlyTheServersOwnNamesWithAnyPort) {
    // One name is given in mixed case and one as an IPv6 address, because matching goes by meaning
    // and not by spelling: "quarn.school.example" must match the first, and "[fd00:0::5]" the
    // second. The names carry no port, so a request may add one of its own.
    const HostNames names({"127.0.0.1", "localhost", "Quarn.School.Example", "[fd00::5]"});
    const struct {
        const char* host;
        bool allowed;
    } cases[] = {
        {"127.0.0.1:8040", true},
        {"127.0.0.1", true},
        {"localhost:8040", true},
        {"LOCALHOST:8040", true},
        {"localhost.:8040", true},
        {"quarn.school.example", true},
        {"quarn.school.example:443", true},
        {"[fd00::5]:8040", true},
        {"[fd00:0::5]", true},
        {"evil.example:8040", false},
        {"evil.example", false},
        {"localhost.evil.example:8040", false},
        {"evil.example/x", false},
        {"a@evil.example", false},
        {"localhost@evil.example", false},
        {"localhost:8040@evil.example", false},
        {"localhost/evil.example", false},
        {"localhost:80a", false},
        {"localhost:", false},
        {"localhost:123456", false},
        {"127.1:8040", false},
        {"2130706433", false},
        {"[::1]:8040", false},
        {"[fd00::5", false},
        {"[fd00::5]x", false},
        {"[fd00::5%eth0]", false},
        {"", false},
        {":8040", false},
        {"local host", false},
        {"localhost\r\nX: y", false},
    };
    for (const auto& c : cases) EXPECT_EQ(names.allows(c.host), c.allowed) << c.host;
    // An origin is a scheme, a host and perhaps a port, with nothing after it. Both http and https
    // pass, ws does not, and even a lone slash at the end is refused.
    EXPECT_TRUE(names.allows_origin("http://localhost:8040"));
    EXPECT_TRUE(names.allows_origin("https://quarn.school.example"));
    EXPECT_FALSE(names.allows_origin("http://evil.example:8040"));
    EXPECT_FALSE(names.allows_origin("http://localhost:8040/"));
    EXPECT_FALSE(names.allows_origin("ws://localhost:8040"));
    EXPECT_FALSE(names.allows_origin("null"));
    EXPECT_FALSE(names.allows_origin(""));
}

TEST(HostNames, LoopbackAddsLocalhostAndAnyAddressThisMachinesNames) {
    const std::vector<std::string> extra = {"quarn.example"};
    const HostNames loop = host_names_for(*parse_listen_address("127.0.0.1:0"), extra);
    // The whole set is compared, so a name added by mistake fails as surely as a missing one. The
    // address of one network card, below, brings in nothing but itself.
    EXPECT_EQ(loop.names(), (std::set<std::string>{"127.0.0.1", "localhost", "quarn.example"}));
    const HostNames lan = host_names_for(*parse_listen_address("192.0.2.7:80"), {});
    EXPECT_EQ(lan.names(), (std::set<std::string>{"192.0.2.7"}));
    const HostNames any = host_names_for(*parse_listen_address("0.0.0.0:80"), extra);
    EXPECT_TRUE(any.allows("127.0.0.1:80"));
    EXPECT_TRUE(any.allows("[::1]:80"));
    EXPECT_TRUE(any.allows("localhost"));
    EXPECT_TRUE(any.allows("quarn.example"));
    char own[256] = {};
    // The buffer is zeroed and one byte less than its size is offered, so even a name cut short
    // ends in a NUL. The checks after it depend on the machine's real name, hence the ASSERT.
    ASSERT_EQ(gethostname(own, sizeof own - 1), 0);
    EXPECT_TRUE(any.allows(own));
    EXPECT_TRUE(any.allows(std::string(own) + ".local:80"));
    EXPECT_FALSE(any.allows("evil.example"));
}

TEST(WebFiles, OnlyTheTableIsServedAndNothingOfAPathReachesAFileName) {
    const struct {
        const char* target;
        const char* file;  // nullptr: not served
    } cases[] = {
        {"/", "index.html"},
        {"/?from=newsletter", "index.html"},
        {"/quarn.js", "quarn.js"},
        {"/quarn.css", "quarn.css"},
        {"/vga.ttf", "vga.ttf"},
        {"/scores", "scores.html"},
        {"/teacher?key=k", "teacher.html"},
        {"/scores.js", "scores.js"},
        {"/scores.css", "scores.css"},
        {"/pages.js", "pages.js"},
        {"/class.js", "class.js"},
        {"/class.css", "class.css"},
        {"/favicon.svg", "favicon.svg"},
        {"/index.html", nullptr},
        {"/scores.html", nullptr},
        {"/../etc/passwd", nullptr},
        {"/%2e%2e/etc/passwd", nullptr},
        {"/quarn.js/../../etc/passwd", nullptr},
        {"//quarn.js", nullptr},
        {"/QUARN.JS", nullptr},
        {"/play", nullptr},
        {"quarn.js", nullptr},
        {"", nullptr},
        {"http://127.0.0.1:8040/", nullptr},
    };
    // Targets are matched exactly once the query is off: "/teacher?key=k" finds teacher.html, yet
    // "/QUARN.JS", "//quarn.js" and the file's own name "/index.html" find nothing.
    for (const auto& c : cases) {
        const WebFile* entry = web_file_for(c.target);
        if (!c.file) {
            EXPECT_EQ(entry, nullptr) << c.target;
        } else {
            ASSERT_NE(entry, nullptr) << c.target;
            EXPECT_EQ(entry->file, c.file) << c.target;
        }
    }
}

// An empty name and no name differ here: "/play" joins with "", while bytes that are not UTF-8
// give nullopt. Cleaning comes before the cut to 20 characters, so "%01%02" and twenty digits keep
// all twenty digits. The cut counts characters and not bytes: 21 times é is 42 bytes and comes
// back as 20 of them, 40 bytes.
TEST(JoiningName, DecodedAndCleanedOrRefused) {
    const struct {
        const char* target;
        std::optional<std::string> name;  // none: the upgrade is refused
    } cases[] = {
        {"/play", ""},
        {"/play?name=", ""},
        {"/play?name=Ann", "Ann"},
        {"/play?x=1&name=Ann%20Lee&y=2", "Ann Lee"},
        {"/play?name=Ann+Lee", "Ann Lee"},
        {"/play?name=Ren%C3%A9e%20%E2%98%BA", "Ren\u00e9e \u263a"},
        {"/play?name=%3Cimg%20src%3Dx%3E", "<img src=x>"},
        {"/play?name=a%00b%0Dc%1Fd%7Fe%C2%80f%C2%9Fg%C2%A0", "abcdefg\u00a0"},
        {"/play?name=%F0%9F%98%80", "\U0001F600"},
        // Marks, embeddings, overrides, isolates and the byte-order mark, each at its edges.
        {"/play?name=%E2%80%AEnnA%E2%80%AC", "nnA"},
        {"/play?name=%D8%9Ca%E2%80%8Eb%E2%80%8Fc%E2%80%AAd%E2%81%A6e%E2%81%A9f%EF%BB%BFg",
         "abcdefg"},
        {"/play?name=%E2%80%8D%E2%80%B0%E2%81%AA%EF%BB%BE", "\u200d\u2030\u206a\ufefe"},
        {"/play?name=12345678901234567890XYZ", "12345678901234567890"},
        {"/play?name=%01%02"
         "12345678901234567890",
         "12345678901234567890"},
        {"/play?name=%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9"
         "%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9",
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"},
        {"/play?name=%FF", std::nullopt},
        {"/play?name=%C3", std::nullopt},
        {"/play?name=%C0%AF", std::nullopt},     // an overlong '/'
        {"/play?name=%ED%A0%80", std::nullopt},  // a surrogate
        {"/play?name=%zz", std::nullopt},
        {"/play?name=abc%4", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(joining_name(c.target), c.name) << c.target;
}

TEST(User, RootAndRootsGroupAreRefused) {
    const struct {
        uid_t uid;
        gid_t gid;
        std::vector<gid_t> groups;
        const char* why;  // nullptr: an ordinary user
    } cases[] = {
        {1000, 1000, {1000, 27}, nullptr},
        {65534, 65534, {}, nullptr},
        {0, 0, {0}, "--user u is root (uid 0)"},
        {0, 1000, {1000}, "--user u is root (uid 0)"},
        {1000, 0, {0}, "--user u has root's group (gid 0) as its own"},
        {1000, 1000, {1000, 0}, "--user u is in root's group (gid 0)"},
    };
    for (const auto& c : cases) {
        // The checks have an order, which the messages show: uid 0 is told before gid 0, and the
        // user's own group before the further ones. So {0, 0, {0}} breaks all three rules but
        // reports the uid.
        const std::optional<std::string> why = root_ids("u", c.uid, c.gid, c.groups);
        ASSERT_EQ(why.has_value(), c.why != nullptr) << c.uid << " " << c.gid;
        if (c.why) {
            // rfind with position 0 can match at the start alone, so this is a prefix test and the
            // message may go on with more words.
            EXPECT_EQ(why->rfind(c.why, 0), 0U) << *why;
        }
    }
    // Looked up by name, whoever asks: root is refused before anything changes.
    std::string error;
    EXPECT_FALSE(become_user("root", error));
    // The text is checked as well as the result, so that a failure of another kind, such as an
    // unknown user, does not pass for this refusal.
    EXPECT_NE(error.find("is root (uid 0)"), std::string::npos) << error;
}

TEST(WebFiles, TheFontFromTheWebFolderFirst) {
    // The process id in the folder's name keeps test runs going on at the same time out of each
    // other's files.
    const auto folder =
        std::filesystem::temp_directory_path() / ("quarn-web-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Asked while the folder is still empty. Whether a font turns up then depends on the machine,
    // so both answers are accepted and just the name of a found one is checked.
    const std::optional<std::filesystem::path> system_font = font_file(folder);
    if (system_font) {
        EXPECT_EQ(system_font->filename(), "Px_IBM_VGA8.ttf");
    }
    { std::ofstream(folder / "vga.ttf") << "font"; }
    // The file holds four letters and is no real font, so its being there is enough to win. EXPECT
    // lets the test go on after a failure, so the folder is still removed.
    EXPECT_EQ(font_file(folder), folder / "vga.ttf");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quarn
