#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace zorvik {

// Why an operation was refused: a short lower-snake-case code callers branch on, and the Russian
// text shown to the user.
struct Error {
    std::string code;
    std::string message;
};

// A value or an error, in the manner of std::expected (which our compilers do not all have yet).
// Warnings travel on either side: a save may succeed and still have something to say.
// Reading value() of a failed result, or error() of a successful one, is a programming error.
template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : _state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : _state(std::in_place_index<1>, std::move(error)) {}

    static Result failure(std::string code, std::string message) {
        return Result(Error{std::move(code), std::move(message)});
    }

    bool ok() const { return _state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(_state); }
    const T& value() const& { return std::get<0>(_state); }
    T&& value() && { return std::get<0>(std::move(_state)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // The value when there is one, otherwise null.
    T* get_if() { return std::get_if<0>(&_state); }
    const T* get_if() const { return std::get_if<0>(&_state); }

    const Error& error() const { return std::get<1>(_state); }
    // Empty on success, so a caller may show them without asking which side it holds.
    const std::string& code() const { return ok() ? empty() : error().code; }
    const std::string& message() const { return ok() ? empty() : error().message; }

    std::vector<std::string> warnings;

  private:
    static const std::string& empty() {
        static const std::string nothing;
        return nothing;
    }
    std::variant<T, Error> _state;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : _error(std::move(error)), _ok(false) {}

    static Result failure(std::string code, std::string message) {
        return Result(Error{std::move(code), std::move(message)});
    }
    // A failed result of another type carries its error (and warnings) over.
    template <class U>
    static Result failed(const Result<U>& other) {
        Result result(other.error());
        result.warnings = other.warnings;
        return result;
    }

    bool ok() const { return _ok; }
    explicit operator bool() const { return _ok; }
    const Error& error() const { return _error; }
    const std::string& code() const { return _error.code; }
    const std::string& message() const { return _error.message; }

    std::vector<std::string> warnings;

  private:
    Error _error;
    bool _ok = true;
};

using Status = Result<void>;

// The error of a failed result, for handing on as another type's failure:
// `if (!loaded) return forward_error(loaded);`
template <class U>
Error forward_error(const Result<U>& failed) {
    return failed.error();
}

}  // namespace zorvik
