#pragma once

#include <QString>

#include <cassert>
#include <utility>
#include <variant>

namespace zix {

// A failure of a platform or network step: a domain ("Crop", "DJWindow", "Zadoze",
// "ZIXInbox", "ZIXAudio", "Layout", "SlowOCR" or a transport's own), a code and a
// French description for the DJ.
struct ErrorValue {
    QString domain;
    int code = 0;
    QString description;

    friend bool operator==(const ErrorValue&, const ErrorValue&) = default;
};

// A value or the failure that prevented it.
template <typename T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(ErrorValue error) : state_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    const T& value() const& {
        assert(ok());
        return std::get<T>(state_);
    }
    T& value() & {
        assert(ok());
        return std::get<T>(state_);
    }
    T&& value() && {
        assert(ok());
        return std::get<T>(std::move(state_));
    }
    const ErrorValue& error() const {
        assert(!ok());
        return std::get<ErrorValue>(state_);
    }

private:
    std::variant<T, ErrorValue> state_;
};

// Success without a value, or a failure.
template <>
class Result<void> {
public:
    Result() = default;
    Result(ErrorValue error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const ErrorValue& error() const {
        assert(failed_);
        return error_;
    }

private:
    ErrorValue error_;
    bool failed_ = false;
};

}  // namespace zix
