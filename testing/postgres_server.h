// A PostgreSQL 15 server of the test's own: initdb and pg_ctl into a temporary folder, listening
// on a free loopback port (and a socket in that folder), trust authentication, stopped and removed
// with the object. The connection string names the ordinary role "slapp" (LOGIN, CREATEROLE) and
// its database "slapp": the application server refuses superusers. initdb refuses to run as root,
// so under root the server runs as the unprivileged user "nobody" (setpriv) in a folder that user
// owns. Header-only; no test framework inside.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "testing/temp_dir.h"

namespace sltest {

inline constexpr const char* kPostgresBin = "/usr/lib/postgresql/15/bin";

class PostgresServer {
 public:
  PostgresServer() : dir_("sl-pg") {}
  ~PostgresServer() { Stop(); }
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // False with a reason when the programs are missing or the server does not start.
  [[nodiscard]] bool Start(std::string* why) {
    if (!std::filesystem::exists(std::string(kPostgresBin) + "/initdb")) {
      *why = std::string("PostgreSQL 15 is not installed (") + kPostgresBin + ")";
      return false;
    }
    if (dir_.Path().empty()) {
      *why = "no temporary folder";
      return false;
    }
    prefix_.clear();
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (nobody == nullptr) {
        *why = "no user \"nobody\" to run PostgreSQL as";
        return false;
      }
      owner_ = {nobody->pw_uid, nobody->pw_gid};
      runAsOther_ = true;
      if (chown(dir_.Path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
        *why = "cannot give the folder to nobody";
        return false;
      }
      prefix_ = "setpriv --reuid=" + std::to_string(nobody->pw_uid) +
                " --regid=" + std::to_string(nobody->pw_gid) + " --clear-groups ";
    }
    const std::string cluster = ClusterTemplate(why);
    if (cluster.empty()) return false;
    data_ = dir_.Path("data");
    if (!Run("cp -a " + cluster + " " + data_)) {
      *why = "cannot copy the cluster " + cluster;
      return false;
    }
    return StartCluster(why);
  }

  void Stop() {
    if (!started_) return;
    started_ = false;
    (void)Run(std::string(kPostgresBin) + "/pg_ctl -D " + data_ +
              " -m fast -w stop >/dev/null 2>&1");
  }

  int Port() const { return port_; }
  // As the ordinary role slapp; `user` "postgres" for the superuser.
  std::string ConnectionString(const std::string& user = "slapp") const {
    return "host=127.0.0.1 port=" + std::to_string(port_) + " user=" + user +
           " dbname=" + (user == "postgres" ? "postgres" : "slapp") + " connect_timeout=10";
  }
  // Runs psql (as the server's user) with one command; false when it fails.
  [[nodiscard]] bool Psql(const std::string& command) const {
    return Run(std::string(kPostgresBin) + "/psql -q -h 127.0.0.1 -p " + std::to_string(port_) +
               " -U postgres -d postgres -c \"" + command + "\" >/dev/null 2>&1");
  }

 private:
  bool Run(const std::string& command) const {
    const int status = std::system((prefix_ + command).c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  static int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
  }

  // initdb takes seconds, far longer than the tests that need a server: the cluster (with the
  // role and database slapp) is made once per user of this machine, under a lock because tests
  // run in parallel, and every server starts on a copy. The name carries a version so that a
  // change of the set-up below makes a new one.
  std::string ClusterTemplate(std::string* why) {
    const std::string root = (std::filesystem::temp_directory_path() /
                              ("sl-pg15-cluster-v1-" + std::to_string(geteuid())))
                                 .string();
    const std::string ready = root + "/data";
    const int lock = open((root + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
      *why = "cannot lock " + root + ".lock";
      if (lock >= 0) close(lock);
      return {};
    }
    std::string result = ready;
    if (!std::filesystem::exists(ready + "/PG_VERSION")) {
      std::error_code error;
      std::filesystem::remove_all(root, error);  // a half-made cluster of a failed run
      std::filesystem::create_directories(root, error);
      if (runAsOther_ && chown(root.c_str(), owner_.first, owner_.second) != 0) {
        *why = "cannot give " + root + " to nobody";
        result.clear();
      }
      const std::string made = root + "/initdb";
      data_ = made;
      if (!result.empty() && !Run(std::string(kPostgresBin) + "/initdb -D " + made +
                                  " -U postgres --auth=trust --encoding=UTF8 --locale=C.UTF-8 >" +
                                  root + "/initdb.log 2>&1")) {
        *why = "initdb failed: " + ReadFile(root + "/initdb.log");
        result.clear();
      }
      if (!result.empty() && StartCluster(why)) {
        const bool madeRoles =
            Psql("CREATE ROLE slapp LOGIN CREATEROLE") && Psql("CREATE DATABASE slapp OWNER slapp");
        Stop();
        if (!madeRoles) {
          *why = "cannot create the role and database slapp";
          result.clear();
        }
      } else {
        result.clear();
      }
      if (!result.empty()) {
        std::filesystem::rename(made, ready, error);
        if (error) {
          *why = "cannot keep the cluster in " + ready + ": " + error.message();
          result.clear();
        }
      }
    }
    close(lock);  // also drops the lock
    return result;
  }

  // glibc's malloc hands a block above its mmap threshold back to the system when it is freed
  // and raises the threshold only to the largest such block it has seen, so a backend whose sort
  // memory stays near the threshold pays a page fault per page on every query: the log's day
  // query sorts some 800 kB and ran in 5.8 ms on such a backend against 2.2 ms on the one that had
  // bulk-loaded the rows (and once freed a larger block). Fixed thresholds (8 MiB, 32 MiB kept
  // at the top of the heap) make every backend keep its memory, so that all connections answer
  // alike; the README recommends the same environment for a production server.
  static constexpr const char* kServerEnvironment =
      "env GLIBC_TUNABLES=glibc.malloc.mmap_threshold=8388608:glibc.malloc.trim_threshold="
      "33554432 ";

  bool StartCluster(std::string* why) {
    port_ = FreePort();
    const std::string log = dir_.Path("server.log");
    if (!Run(kServerEnvironment + std::string(kPostgresBin) + "/pg_ctl -D " + data_ + " -l " + log +
             " -w -t 60 -o \"-p " + std::to_string(port_) + " -k " + dir_.Path() +
             " -c listen_addresses=127.0.0.1 -c fsync=off\" start >/dev/null 2>&1")) {
      *why = "pg_ctl start failed: " + ReadFile(log);
      return false;
    }
    started_ = true;
    return true;
  }

  TempDir dir_;
  std::pair<uid_t, gid_t> owner_{};  // who runs the server when that is not us
  bool runAsOther_ = false;
  std::string prefix_;
  std::string data_;
  int port_ = 0;
  bool started_ = false;
};

}  // namespace sltest
