#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "serve/form_text.hpp"
#include "serve/listen_address.hpp"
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
        ASSERT_EQ(got.has_value(), c.host.has_value()) << c.text;
        if (!got) continue;
        EXPECT_EQ(got->host, *c.host) << c.text;
        EXPECT_EQ(got->port, c.port) << c.text;
        EXPECT_EQ(page_url(*got), c.url) << c.text;
    }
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

TEST(WebFiles, TheFontFromTheWebFolderFirst) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("quarn-web-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::optional<std::filesystem::path> system_font = font_file(folder);
    if (system_font) {
        EXPECT_EQ(system_font->filename(), "Px_IBM_VGA8.ttf");
    }
    { std::ofstream(folder / "vga.ttf") << "font"; }
    EXPECT_EQ(font_file(folder), folder / "vga.ttf");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quarn
