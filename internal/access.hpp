// How the library's own units (and its tests) reach the private side of the public classes:
// each class keeps its state in an Impl that only the unit implementing it defines.
#pragma once

#include <memory>
#include <utility>

#include "inkless/inkless.hpp"

namespace inkless::detail {

struct Access {
    template <class T>
    using ImplOf = typename T::Impl;

    template <class T>
    static auto& impl(T& object) {
        return *object._impl;
    }
    template <class T>
    static const auto& impl(const T& object) {
        return *object._impl;
    }

    // An object built from its private state, through its private constructor.
    template <class T, class State>
    static T make(State state) {
        return T(std::move(state));
    }
    template <class T, class State>
    static std::unique_ptr<T> make_unique(State state) {
        return std::unique_ptr<T>(new T(std::move(state)));
    }
};

}  // namespace inkless::detail
