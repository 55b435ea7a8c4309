// sl_appserver with demo data started once per benchmark program, and the module loaded with an
// administrator's session on it, for the benchmarks of the entity layer. The database file stays
// in a temporary folder for the life of the program.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/demo_session.h"
#include "testing/temp_dir.h"

namespace bench {

class EntityBenchServer {
 public:
  // Starts the server with `rows` demo log rows (no row limit on client SQL) and loads the
  // module; aborts the program when that fails, as a benchmark without its server measures
  // nothing.
  explicit EntityBenchServer(int rows) {
    std::string why;
    if (!session_.Start(APPSERVER_PATH, dir_, rows, &why, {{"SL_APPSERVER_ROW_LIMIT", "0"}},
                        std::chrono::seconds(3600))) {
      std::fprintf(stderr, "sl_appserver with the demo session did not start: %s\n", why.c_str());
      std::exit(1);
    }
  }

 private:
  sltest::TempDir dir_{"sl-entity-bench"};  // outlives the session that uses it
  sltest::DemoSession session_;
};

}  // namespace bench
