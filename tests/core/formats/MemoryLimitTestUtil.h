// Running a reader with little memory left, to see how it reports running
// out. Sanitizer builds manage memory their own way and skip such tests.
#pragma once

#include <sys/resource.h>

#include <fstream>
#include <string>

// Lets the process's data grow by at most bytes from now until the object
// goes away.
class TDataGrowthLimit {
 public:
  explicit TDataGrowthLimit(rlim_t bytes) {
    getrlimit(RLIMIT_DATA, &old_);
    std::ifstream status("/proc/self/status");
    std::string key;
    rlim_t used = 0;
    while (status >> key)
      if (key == "VmData:") {
        status >> used;
        used *= 1024;
        break;
      }
    struct rlimit cap = old_;
    cap.rlim_cur = used + bytes;
    setrlimit(RLIMIT_DATA, &cap);
  }
  ~TDataGrowthLimit() { setrlimit(RLIMIT_DATA, &old_); }
  TDataGrowthLimit(const TDataGrowthLimit&) = delete;
  TDataGrowthLimit& operator=(const TDataGrowthLimit&) = delete;

 private:
  struct rlimit old_ {};
};
