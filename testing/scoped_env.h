// Changes of process-wide state that undo themselves: an environment variable and the working
// folder. The destructor restores what was there, also when an assertion ended the test early.
// Not thread-safe (nor is the environment): use them from the test's own thread.
#pragma once

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace sltest {

// Sets (or, with std::nullopt, unsets) one environment variable for the object's lifetime.
// TZ is re-read by the C library on both changes.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = getenv(name_.c_str())) saved_ = old;
    Apply(value);
  }
  ~ScopedEnv() { Apply(saved_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Apply(const std::optional<std::string>& value) const {
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
    if (name_ == "TZ") tzset();
  }

  std::string name_;
  std::optional<std::string> saved_;
};

// Makes `path` the working folder for the object's lifetime.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& path) {
    char buffer[4096];
    if (getcwd(buffer, sizeof(buffer)) != nullptr) saved_ = buffer;
    changed_ = !saved_.empty() && chdir(path.c_str()) == 0;
  }
  ~ScopedChdir() {
    // Nothing sensible is left to do when the old folder has gone meanwhile.
    if (changed_) (void)!chdir(saved_.c_str());
  }
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

  // False when the working folder could not be changed (then nothing is restored either).
  bool ok() const { return changed_; }

 private:
  std::string saved_;
  bool changed_ = false;
};

}  // namespace sltest
