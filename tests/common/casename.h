// Names table-driven test cases after their own `name` field in the test output.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace kv::test {

struct CaseName
{
    template<typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &testCase) const
    {
        return std::string(testCase.param.name);
    }
};

} // namespace kv::test
