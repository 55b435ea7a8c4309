// A PostgreSQL 15 server of the test's own: initdb and pg_ctl into a temporary folder, listening
// on a free loopback port (and a socket in that folder), trust authentication, stopped and removed
// with the object. The connection string names the ordinary role "slapp" (LOGIN, CREATEROLE) and
// its database "slapp": the application server refuses superusers. initdb refuses to run as root,
// so under root the server runs as the unprivileged user "nobody" (setpriv) in a folder that user
// owns. Header-only; no test framework inside.
#pragma once

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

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
      if (chown(dir_.Path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
        *why = "cannot give the folder to nobody";
        return false;
      }
      prefix_ = "setpriv --reuid=" + std::to_string(nobody->pw_uid) +
                " --regid=" + std::to_string(nobody->pw_gid) + " --clear-groups ";
    }
    port_ = FreePort();
    data_ = dir_.Path("data");
    const std::string log = dir_.Path("server.log");
    if (!Run(std::string(kPostgresBin) + "/initdb -D " + data_ +
             " -U postgres --auth=trust --encoding=UTF8 --locale=C.UTF-8 >" +
             dir_.Path("initdb.log") + " 2>&1")) {
      *why = "initdb failed: " + ReadFile(dir_.Path("initdb.log"));
      return false;
    }
    if (!Run(std::string(kPostgresBin) + "/pg_ctl -D " + data_ + " -l " + log +
             " -w -t 60 -o \"-p " + std::to_string(port_) + " -k " + dir_.Path() +
             " -c listen_addresses=127.0.0.1 -c fsync=off\" start >/dev/null 2>&1")) {
      *why = "pg_ctl start failed: " + ReadFile(log);
      return false;
    }
    started_ = true;
    if (!Psql("CREATE ROLE slapp LOGIN CREATEROLE") || !Psql("CREATE DATABASE slapp OWNER slapp")) {
      *why = "cannot create the role and database slapp";
      return false;
    }
    return true;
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

  TempDir dir_;
  std::string prefix_;
  std::string data_;
  int port_ = 0;
  bool started_ = false;
};

}  // namespace sltest
