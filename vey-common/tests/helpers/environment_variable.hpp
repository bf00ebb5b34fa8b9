#pragma once
// A variable of this process's environment set (or taken away) while this object lives, and put
// back as it was when it goes. A test program has one environment for all its tests: a variable
// that a test sets and leaves set reaches every test after it, in whatever order they run.
//
//   const EnvironmentVariable display("DISPLAY", server.display());   // this test's X server
//   const EnvironmentVariable driver("SDL_VIDEODRIVER", std::nullopt); // none while this lives
//
// A member of a fixture restores the variable after the fixture's TearDown; declare it after
// whatever the variable names (a server, a folder), so that it is restored before those go.
#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>

namespace vey_common::testing {

class EnvironmentVariable {
 public:
  EnvironmentVariable(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = ::getenv(name_.c_str())) old_ = old;
    set(value);
  }
  ~EnvironmentVariable() { set(old_); }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

  // Another value (or none) for the rest of this object's life.
  void set(const std::optional<std::string>& value) const {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace vey_common::testing
