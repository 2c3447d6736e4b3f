/*
 * Binds each output operation to the function that posts its messages, or pumps the queue, on the
 * calling thread; process is dropped wherever that function needs none.
 */
#include "output/output.h"

#include "output/keystrokes.h"
#include "output/macros.h"
#include "output/unicode_output.h"

namespace kl {

const TOutput kPostedOutput = {
    .Char = [](const TProcess&, std::uint8_t c) { PostChar(c); },
    .Key = [](const TProcess&, std::uint8_t vk) { PostKey(vk); },
    .Unicode = [](const TProcess&, std::uint32_t cp) { SendUnicodeChar(cp); },
    .Decimal = PostDecimal,
    .Wait = [](const TProcess&, std::int32_t ms) { return WaitPumping(ms); },
    .Settle = [](const TProcess&) { return Settle(); },
};

}  // namespace kl
