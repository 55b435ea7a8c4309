// The store the tests of this folder run against: a fresh SQLite file per test, or (built with
// APPSERVER_TEST_POSTGRES) a PostgreSQL 15 server started once for the test program whose
// public schema is emptied before each test. Tests ask the fixture for connections and never
// care which store they got.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "appserver/database.h"
#include "appserver/demo_data.h"
#include "appserver/schema.h"
#include "appserver/server.h"
#include "appserver/server_setup.h"
#include "appserver/sessions.h"
#include "appserver/settings.h"
#include "testing/postgres_server.h"
#include "testing/temp_dir.h"

namespace appserver_test {

#if defined(APPSERVER_TEST_POSTGRES)
inline constexpr bool kPostgres = true;
#else
inline constexpr bool kPostgres = false;
#endif

inline sltest::PostgresServer* SharedPostgres() {
  static sltest::PostgresServer* server = [] {
    auto* started = new sltest::PostgresServer;
    std::string why;
    if (!started->Start(&why)) {
      std::fprintf(stderr, "PostgreSQL did not start: %s\n", why.c_str());
      delete started;
      return static_cast<sltest::PostgresServer*>(nullptr);
    }
    std::atexit([] { delete SharedPostgres(); });
    return started;
  }();
  return server;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    appserver::UseMinimalHashCostForTesting();
    settings_.workers = 4;
    settings_.demoLogRows = 300;
    if (kPostgres) {
      sltest::PostgresServer* server = SharedPostgres();
      ASSERT_NE(server, nullptr) << "the PostgreSQL test server did not start";
      settings_.postgres = server->ConnectionString();
      std::string error;
      auto db = appserver::OpenPostgres(settings_.postgres, {}, &error);
      ASSERT_NE(db, nullptr) << error;
      ASSERT_TRUE(
          db->Execute("DROP SCHEMA public CASCADE; CREATE SCHEMA public", {}, nullptr, &error))
          << error;
    } else {
      settings_.sqliteFile = dir_.Path("store.db");
    }
  }

  // A connection with the given limits (the settings' limits by default).
  std::unique_ptr<appserver::Database> Open(appserver::QueryLimits limits) {
    std::string error;
    auto db = kPostgres ? appserver::OpenPostgres(settings_.postgres, limits, &error)
                        : appserver::OpenSqlite(settings_.sqliteFile, limits, &error);
    EXPECT_NE(db, nullptr) << error;
    return db;
  }
  std::unique_ptr<appserver::Database> Open() {
    return Open({settings_.statementTimeoutMs, settings_.rowLimit});
  }

  // Schema and demo data on a fresh connection; false (with a test failure) when they fail.
  bool CreateDemo() {
    auto db = Open();
    if (db == nullptr) return false;
    std::string error;
    bool inserted = false;
    const bool ok = appserver::PrepareDatabase(*db, settings_, true, &inserted, &error);
    EXPECT_TRUE(ok) << error;
    return ok && inserted;
  }

  sltest::TempDir dir_{"sl-appserver"};
  appserver::ServerSettings settings_;
};

}  // namespace appserver_test
