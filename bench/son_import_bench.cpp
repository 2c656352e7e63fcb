// Reading the stack-up of a large Sonnet project: about 100 MB, a million
// polygon records (every tenth a via), four metal types and four box layers.
// The import is timed against `wc -l` on the same file in the same run, and
// the ratio of the two is printed at the end.
//
//   son_import_bench                     run the benchmarks (the file is temporary)
//   son_import_bench --write-son PATH    only write the project to PATH
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/son/ImportSon.h"
#include "model/matl.h"

namespace {

namespace fs = std::filesystem;

void WriteProject(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  std::string buffer;
  buffer.reserve(1 << 20);
  auto flush = [&] {
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    buffer.clear();
  };
  buffer +=
      "FTYP SONPROJ 10 ! Sonnet Project File\r\nVER 13.52\r\nHEADER\r\nEND HEADER\r\n"
      "DIM\r\nLNG UM\r\nEND DIM\r\nGEO\r\n"
      "TMET \"Free Space\" 0 FREESPACE 376.7303136 0 0 0\r\n"
      "BMET \"Lossless\" 0 SUP 0 0 0 0\r\n"
      "MET \"Copper\" 1 NOR 58000000 0 3\r\n"
      "MET \"Gold\" 2 TMM 41000000 0 2 4\r\n"
      "MET \"Resist\" 3 RES 50\r\n"
      "MET \"ViaCu\" 4 VOL 58000000 SOLID 10\r\n"
      "BOX 3 1000 1000 2000 2000 20 0\r\n"
      "100 1 1 0 0 0 2 \"Air\"\r\n"
      "5 4.1 1 0.001 0 0 2 \"Oxide\"\r\n"
      "3 3.9 1 0.001 0 0 2 \"Nitride\"\r\n"
      "254 9.8 1 0.0001 0 0 2 \"Alumina\"\r\n";
  const int polygons = 1000000;
  buffer += "NUM " + std::to_string(polygons) + "\r\n";
  char line[96];
  for (int i = 0; i < polygons; ++i) {
    const int level = i % 3;
    if (i % 10 == 9) {
      buffer += "VIA POLYGON\r\n";
      std::snprintf(line, sizeof line, "%d 5 3 V %d 1 1 100 100 0 0 0 Y\r\n", level, i);
      buffer += line;
      buffer += "TOLEVEL " + std::to_string(level + 1) + " RING COVERS\r\n";
    } else {
      std::snprintf(line, sizeof line, "%d 5 %d N %d 1 1 100 100 0 0 0 Y\r\n", level, (i / 3) % 3,
                    i);
      buffer += line;
    }
    const double x = (i % 1000) * 1.25;
    const double y = (i / 1000) * 0.75;
    std::snprintf(line, sizeof line, "%.2f %.2f\r\n%.2f %.2f\r\n%.2f %.2f\r\n%.2f %.2f\r\nEND\r\n",
                  x, y, x + 1, y, x + 1, y + 0.5, x, y + 0.5);
    buffer += line;
    if (buffer.size() > (1 << 20) - 512) flush();
  }
  buffer += "END GEO\r\n";
  flush();
}

struct ProjectFile {
  std::string path;
  ProjectFile() {
    path =
        (fs::temp_directory_path() / ("plystack_son_bench_" + std::to_string(::getpid()) + ".son"))
            .string();
    WriteProject(path);
  }
  ~ProjectFile() {
    std::error_code ec;
    fs::remove(path, ec);
  }
};

ProjectFile& Project() {
  static ProjectFile file;
  return file;
}

// One import as the command line reads (no copy of the text kept).
int ImportOnce(const std::string& path) {
  Tmatl matl;
  TImportMemo memo;
  memo.keepLines = false;
  ImportSonFile(path, matl, memo);
  return matl.MetalCount() + matl.ViaCount();
}

double WcSeconds(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  const std::string command = "wc -l < '" + path + "' > /dev/null";
  if (std::system(command.c_str()) != 0) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SonImport(benchmark::State& state) {
  const std::string& path = Project().path;
  int objects = 0;
  for (auto _ : state) objects = ImportOnce(path);
  state.counters["objects"] = objects;
  state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}
BENCHMARK(BM_SonImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_WcLines(benchmark::State& state) {
  const std::string& path = Project().path;
  for (auto _ : state) {
    const double s = WcSeconds(path);
    if (s == 0) state.SkipWithError("wc -l failed");
  }
}
BENCHMARK(BM_WcLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-son") == 0) {
    WriteProject(argv[2]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The ratio, from alternating runs so that both see the same cache state.
  const std::string& path = Project().path;
  std::vector<double> import, wc;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ImportOnce(path));
    import.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    wc.push_back(WcSeconds(path));
  }
  std::printf("son import %.1f ms, wc -l %.1f ms, ratio %.2f (file %.1f MB)\n",
              Median(import) * 1e3, Median(wc) * 1e3, Median(import) / Median(wc),
              static_cast<double>(fs::file_size(path)) / 1e6);
  benchmark::Shutdown();
  return 0;
}
