/*
 * Makes and checks bearer tokens as lower-case hexadecimal text: randomHex fills bytes from
 * getrandom and hex-encodes them, freshToken is its 64-digit case, tokenDigest hashes a token with
 * SHA-256 into 64 hex digits, and bearerToken pulls a well-formed token out of an Authorization
 * value.
 */
#include "access_token.h"

#include <openssl/sha.h>
#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace zix::preview {
namespace {

std::string hexOf(const unsigned char* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

}  // namespace

std::string randomHex(std::size_t digits) {
    // Rounds up to whole bytes and drops the surplus digit at the end: 5 digits take 3 bytes,
    // which give 6 hex digits, cut back to 5.
    std::vector<unsigned char> bytes((digits + 1) / 2);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        // getrandom may fill fewer bytes than asked or be interrupted by a signal; the loop keeps
        // what it got and retries on EINTR, throwing on any other error.
        if (got < 0 && errno != EINTR) {
            throw std::runtime_error("random source unavailable");
        }
        filled += got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    return hexOf(bytes.data(), bytes.size()).substr(0, digits);
}

std::string freshToken() {
    return randomHex(64);
}

std::string tokenDigest(std::string_view token) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest);
    return hexOf(digest, sizeof digest);
}

bool sameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    // Every byte pair is combined without stopping early; differing sizes return false at once.
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

std::string bearerToken(std::string_view authorization) {
    constexpr std::string_view scheme = "Bearer ";
    if (authorization.substr(0, scheme.size()) != scheme) {
        return {};
    }
    const std::string_view token = authorization.substr(scheme.size());
    // Only exactly 64 lower-case hex digits pass, the form freshToken makes; upper-case digits or
    // trailing spaces give an empty text.
    if (token.size() != 64) {
        return {};
    }
    for (const char c : token) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return {};
        }
    }
    return std::string(token);
}

}  // namespace zix::preview
