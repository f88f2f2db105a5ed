#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// Shared by the harnesses: a property that must hold for every input. A broken one stops
// the run the way a crash does, so the fuzzer keeps the input.
#define FUZZ_REQUIRE(condition)                                                                   \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)

namespace zix::fuzz {

// Takes typed pieces from the front of an input; once it runs dry every piece is zero or
// empty, so each input still drives a whole run.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() {
        if (size_ == 0) {
            return 0;
        }
        --size_;
        return *data_++;
    }
    bool flag() { return byte() & 1; }
    // Any bit pattern, NaN and infinities included.
    double anyDouble() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            bits = (bits << 8) | byte();
        }
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Mostly ordinary values, sometimes a special one, from one or two bytes.
    double number(double scale) {
        switch (byte() % 8) {
            case 0:
                return anyDouble();
            default:
                return (byte() / 255.0) * scale;
        }
    }
    // Bytes up to the next 0x1F unit separator (or the end).
    std::string text() {
        std::string out;
        while (size_ > 0) {
            const char c = static_cast<char>(byte());
            if (c == '\x1f') {
                break;
            }
            out += c;
        }
        return out;
    }
    QString qtext() { return QString::fromUtf8(text()); }
    std::string rest() {
        std::string out(reinterpret_cast<const char*>(data_), size_);
        data_ += size_;
        size_ = 0;
        return out;
    }
    bool empty() const { return size_ == 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

inline QByteArray bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

}  // namespace zix::fuzz
