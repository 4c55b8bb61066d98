#pragma once

#include <any>
#include <string>
#include <utility>
#include <vector>

#include "domain/support/json.hpp"
#include "domain/support/result.hpp"

namespace zorvik {

// The result of every operation that can fail. `value` holds whatever the operation hands back
// (a record, a list, a string, a Json value...); read it with value_as<T>().
struct OperationResult {
    bool ok = false;
    std::any value;
    std::string code;
    std::string message;
    std::vector<std::string> warnings;
    Json details = Json::object();

    OperationResult() = default;
    // Carries a typed result over (value, error and warnings), where code not yet typed hands one on.
    template <class T>
    explicit OperationResult(Result<T> other) : ok(other.ok()), warnings(std::move(other.warnings)) {
        if (!ok) {
            code = other.error().code;
            message = other.error().message;
        } else if constexpr (!std::is_void_v<T>) {
            value = std::move(other).value();
        }
    }

    static OperationResult success() {
        OperationResult result;
        result.ok = true;
        return result;
    }

    template <class T>
    static OperationResult success(T data) {
        OperationResult result;
        result.ok = true;
        result.value = std::move(data);
        return result;
    }

    static OperationResult failure(std::string error_code, std::string error_message) {
        OperationResult result;
        result.code = std::move(error_code);
        result.message = std::move(error_message);
        return result;
    }

    bool has_value() const { return value.has_value(); }

    // Pointer to the value when it holds a T, otherwise null.
    template <class T>
    const T* value_as() const {
        return std::any_cast<T>(&value);
    }
    template <class T>
    T* value_as() {
        return std::any_cast<T>(&value);
    }
};

}  // namespace zorvik
