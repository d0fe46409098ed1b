#pragma once

#include <boost/multiprecision/cpp_int.hpp>

/// Marks an impossible placement; a cost is finite exactly when it is below INF.
constexpr int INF = 214748364;  // 0xccccccc

using Count = boost::multiprecision::cpp_int;
