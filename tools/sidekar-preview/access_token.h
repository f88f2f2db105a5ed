#pragma once

#include <string>
#include <string_view>

namespace zix::preview {

// 64 lower-case hexadecimal digits from the kernel's random source (256 bits).
std::string freshToken();

// Random lower-case hexadecimal text of the given length, for identifiers.
std::string randomHex(std::size_t digits);

// Tokens are kept only as this digest, so neither memory dumps nor --data files hold them.
std::string tokenDigest(std::string_view token);

// Comparison whose duration does not depend on where the texts differ.
bool sameSecret(std::string_view a, std::string_view b);

// The token of an "Authorization: Bearer …" value, or an empty text when it is not one.
std::string bearerToken(std::string_view authorization);

}  // namespace zix::preview
