// Changes of process-wide state that undo themselves: an environment variable, a set of them and
// the working folder. The destructor restores what was there, also when an assertion ended the
// test early.
// Not thread-safe (nor is the environment): use them from the test's own thread.
#pragma once

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

  // Changes the variable again; the destructor still restores the value from before the object.
  void Set(const std::optional<std::string>& value) const { Apply(value); }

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

// Remembers a set of environment variables and puts them back (set, changed or unset) when it
// goes, whatever the code in between did to them. For fixtures whose helpers set variables with
// plain setenv and that must still leave the process as they found it.
class ScopedEnvSnapshot {
 public:
  explicit ScopedEnvSnapshot(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* value = getenv(name);
      saved_.emplace_back(name,
                          value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~ScopedEnvSnapshot() {
    bool zone = false;
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
      zone = zone || name == "TZ";
    }
    if (zone) tzset();
  }
  ScopedEnvSnapshot(const ScopedEnvSnapshot&) = delete;
  ScopedEnvSnapshot& operator=(const ScopedEnvSnapshot&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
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
