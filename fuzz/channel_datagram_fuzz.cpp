// Any bytes as a datagram on a game's channel, read by either end: a game's store ask or live
// answer as the server reads it, a store answer or live call as the game reads it. Each is read
// back or refused, never a crash; what is read back is sent again as a datagram that reads back,
// and from then on the same (a writer may shorten a text once, never change it again). Also
// another server's news payload, as the live drill's relay reads it: read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "live/live_calls.hpp"
#include "live/live_news.hpp"
#include "store/store_requests.hpp"

namespace {

template <class T, class Parse, class Write>
void same_again(std::string_view datagram, Parse parse, Write write) {
    const std::optional<T> first = parse(datagram);
    if (!first) return;
    const std::optional<T> written = parse(write(*first));
    if (!written) std::abort();
    const std::optional<T> again = parse(write(*written));
    if (!again || !(*again == *written)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarn;
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    same_again<StoreAsk>(datagram, parse_store_ask, store_ask_datagram);
    same_again<StoreAnswer>(datagram, parse_store_answer, store_answer_datagram);
    same_again<LiveCall>(datagram, parse_call, call_datagram);
    same_again<LiveAnswer>(datagram, parse_answer, answer_datagram);
    if (const std::optional<NewsPayload> news = parse_news_payload(datagram)) {
        std::uint64_t sequence = 0;
        std::vector<LiveNews> back;
        for (const std::string& p : news_payloads(news->from, news->to, news->news, sequence)) {
            const std::optional<NewsPayload> again = parse_news_payload(p);
            if (!again || again->from != news->from || again->to != news->to) std::abort();
            back.insert(back.end(), again->news.begin(), again->news.end());
        }
        if (back != news->news) std::abort();
    }
    return 0;
}
