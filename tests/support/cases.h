// Table-driven tests: a case type with a `name` member gets readable test
// names with orvtest::CaseName.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace orvtest {

inline std::string SanitizedName(std::string name) {
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& param_info) const {
        return SanitizedName(param_info.param.name);
    }
};

}  // namespace orvtest
