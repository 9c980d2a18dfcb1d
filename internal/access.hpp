// How the library's own units (and its tests) reach the private side of the public classes:
// each class keeps its state in an Impl that only the unit implementing it defines.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "inkless/inkless.hpp"

namespace inkless::detail {

struct Access {
    // Declared only: its type names T's private state (see ImplOf below).
    template <class T>
    static typename T::Impl* impl_pointer();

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

// The private state of class T, for the units that define and test it.
template <class T>
using ImplOf = std::remove_pointer_t<decltype(Access::impl_pointer<T>())>;

}  // namespace inkless::detail
