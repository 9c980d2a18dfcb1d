// Names parameterised test cases after the `name` field of their parameter.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace inkless::testing {

struct CaseName {
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& p) const {
        return p.param.name;
    }
};

}  // namespace inkless::testing
