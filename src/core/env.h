// The process environment as the run sees it: a lookup that tests and
// fuzzers can replace.
#pragma once

#include <functional>

namespace qv {

// Looks up an environment variable; null when it is not set.
using EnvLookup = std::function<const char*(const char*)>;

inline const char* getenv_of(const EnvLookup& env, const char* name) { return env ? env(name) : nullptr; }

}  // namespace qv
