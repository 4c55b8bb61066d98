#pragma once

#include <concepts>

#include "application/ports/project_repository.hpp"
#include "domain/models/operation_result.hpp"
#include "domain/support/result.hpp"

namespace zorvik {

// The value a test reads from a result, or null when the operation failed: the same spelling for the
// typed results and for the older untyped ones still returned by some parts.
template <class T>
const T* ptr_of(const OperationResult& result) {
    return result.value_as<T>();
}

template <class T, class U>
requires std::same_as<T, U>
const T* ptr_of(const Result<U>& result) {
    return result.ok() ? &result.value() : nullptr;
}

// A story read by the store carries what the reading found; tests mostly want the story.
template <class T>
requires std::same_as<T, StoryProject>
const T* ptr_of(const Result<LoadedProject>& result) {
    return result.ok() ? &result->project : nullptr;
}

}  // namespace zorvik
